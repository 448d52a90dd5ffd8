#pragma once
// The option's automation object: the dispatch table of 16 methods the host calls, the command
// list with its five prototypes, and the routing of the sequence-command methods to the command
// objects. Install and UnInstall (COption_Install.cpp) make and take down the installation this
// object owns. One object per process is the design; a second one cannot install while the first
// is installed.
#include <cstdint>
#include <memory>
#include <string>

#include "option/CommandList.h"
#include "option/Installation.h"
#include "option/Prototypes.h"
#include "option/SeqCmdHost.h"
#include "platform/Automation.h"
#include "platform/Ports.h"

class COption : public plat::DispatchObject {
public:
    // A new object with one reference, its dispatch table bound to the methods of `lib`.
    static plat::ComPtr<COption> Create(const plat::TypeLibDesc& lib);

    // ---- the dispatch methods (ids 1 to 16) ----
    int SubmitDatafile(const std::string& datafilePath, int mode);
    int CommandMessage(int messageId, int wparam, int lParam);
    int Install(int optHandle, int mainWndHandle, int bSimulating);
    int UnInstall();
    int Configure();
    int RunSequenceMeasurement(int hMeasure, const std::string& params);
    int AbortMeasurement(int hMeasure, int bQuery);
    int QueryAbort(int hMeasure);
    int DestroySeqCmd(int hMeasure, int hSeqCmd);
    int ParseCommandString(int hMeasure, int hSeqCmd, const std::string& params);
    std::string GetEditorString(int hMeasure, int hSeqCmd);
    std::string GetFileString(int hMeasure, int hSeqCmd);
    std::string GetToolbarString(int hMeasure, int hSeqCmd);
    int EditSeqCommand(int hMeasure, int hSeqCmd);
    int GetClassItem(int hMeasure, int lMode, int hSeqCmd);
    int InitParms(int hMeasure, int hSeqCmd);

    CCommandList& Commands() { return m_commands; }
    // Install makes the prototypes with this factory (tests); empty means the build's own classes.
    void SetPrototypeFactory(PrototypeFactory factory) { m_factory = std::move(factory); }
    // Each installation's windows and dialogs come from this (the window layer sets it); without
    // it, and for a port it leaves empty, the headless ports.
    void SetPortsFactory(OptionPortsFactory factory) { m_portsFactory = std::move(factory); }
    // What every command object of this option is given; the window layer sets the editors here.
    CSeqCmdContext& SeqCmdContext() { return m_seqCmdContext; }
    // What Install made; null before the first Install and after UnInstall. A failed Install
    // leaves it with the log window alone.
    COptionInstallation* Installation() const { return m_installation.get(); }

protected:
    // Protected so that a test build of the module can add interfaces to the object it creates.
    explicit COption(const plat::TypeLibDesc& lib);
    ~COption() override;

private:
    void BindMethods();
    // Install's steps after the host binding; returns Install's result.
    int InstallSteps(int optHandle, int mainWndHandle, int bSimulating);
    // The command objects reach the control panel's option object and its engines.
    void AttachControlPanel();
    void DetachControlPanel();
    void RegisterPrototypes();
    void UnregisterPrototypes();
    // The cleanup of a failed Install: hardware object and host link go, the log window stays.
    void DropAllButLogWindow();
    // UnInstall's teardown of whatever exists.
    void TearDown();
    // Headless message boxes reach the option log from Install to the end of the teardown.
    void AttachBoxLog();
    void DetachBoxLog();

    // Declared before the command list, which holds the objects that keep a reference to it.
    COptionSeqCmdHost m_seqCmdHost;
    CSeqCmdContext m_seqCmdContext{&m_seqCmdHost};
    CCommandList m_commands;
    std::unique_ptr<COptionInstallation> m_installation;
    PrototypeFactory m_factory;
    OptionPortsFactory m_portsFactory;
    bool m_installed = false;
    plat::HeadlessSinkId m_boxLogSink = 0;
};
