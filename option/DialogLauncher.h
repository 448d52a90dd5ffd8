#pragma once
// The port through which the option opens its dialogs. The window layer installs its own launcher;
// without one, a headless launcher says on standard error that the dialog is not available and
// answers a modal dialog with Cancel. Modeless dialogs exist at most once per option: the launcher
// brings an open one to the front instead of making a second, and destroys any still open in
// CloseAll.
#include <memory>
#include <string>

class CResistOption;

class IDialogLauncher {
public:
    virtual ~IDialogLauncher() = default;
    virtual void OpenDatafileComment(CResistOption& option, const std::string& datafile) = 0;
    // title: the dialog's title; resultCaption: the text of its result caption (control 1491).
    virtual void OpenQuickMeasure(CResistOption& option, bool hall, const std::string& title,
                                  const std::string& resultCaption) = 0;
    // Edit mode, modeless.
    virtual void OpenSampleProperties(CResistOption& option) = 0;
    // Modal; true when the sample exchange ended with OK.
    virtual bool RunSampleInstall(CResistOption& option) = 0;
    virtual void OpenIvCurve(CResistOption& option) = 0;
    // Creates the switch test dialog with the option as owner when it does not exist, then shows and focuses it.
    virtual void OpenSwitchTest(CResistOption& option) = 0;
    // The settings window (Resistra.ini), modeless, from the control panel's "Settings...".
    virtual void OpenSettings(CResistOption& option) = 0;
    // Destroys every dialog still open for the option (its destructor calls this).
    virtual void CloseAll(CResistOption& option) = 0;
};

class CHeadlessDialogLauncher : public IDialogLauncher {
public:
    void OpenDatafileComment(CResistOption& option, const std::string& datafile) override;
    void OpenQuickMeasure(CResistOption& option, bool hall, const std::string& title,
                          const std::string& resultCaption) override;
    void OpenSampleProperties(CResistOption& option) override;
    bool RunSampleInstall(CResistOption& option) override;
    void OpenIvCurve(CResistOption& option) override;
    void OpenSwitchTest(CResistOption& option) override;
    void OpenSettings(CResistOption& option) override;
    void CloseAll(CResistOption& option) override;
};
