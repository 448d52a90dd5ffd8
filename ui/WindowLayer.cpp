#include "ui/WindowLayer.h"

#include <QApplication>

#include "option/COption.h"
#include "option/DialogLauncher.h"
#include "option/OptionDataFileEnv.h"
#include "option/SampleDialogPort.h"
#include "option/WindowPort.h"
#include "platform/Ports.h"
#include "ui/Dialogs.h"
#include "ui/EngineIvSweep.h"
#include "ui/QtPorts.h"
#include "ui/Windows.h"

namespace ui {

namespace {
// The ports' code lives in this library: they go back to the headless ones before it is unloaded.
struct stPORTS {
    bool installed = false;
    ~stPORTS() {
        if (!installed) return;
        SetOptionWindowPort(nullptr);
        SetTitleDialogPort(nullptr);
        SetSampleDialogPort(nullptr);
        SetDialogLauncher(nullptr);
        plat::SetFileDialogPort(nullptr);
        plat::SetMessageBoxPort(nullptr);
    }
};
stPORTS g_ports;
}  // namespace

bool InstallWindowLayer(COption& option) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    g_ports.installed = true;
    // Each port is set once; one a caller put back to headless meanwhile is set again.
    if (!dynamic_cast<CQtMessageBox*>(&plat::GetMessageBoxPort()))
        plat::SetMessageBoxPort(std::make_shared<CQtMessageBox>());
    if (!dynamic_cast<CQtFileDialog*>(&plat::GetFileDialogPort()))
        plat::SetFileDialogPort(std::make_shared<CQtFileDialog>());
    if (!std::dynamic_pointer_cast<CQtDialogLauncher>(GetDialogLauncher()) ||
        !std::dynamic_pointer_cast<CQtDialogLauncher>(GetSampleDialogPort())) {
        auto launcher = std::make_shared<CQtDialogLauncher>();
        launcher->SetIvSweepProvider(EngineIvSweepFor);
        SetDialogLauncher(launcher);
        SetSampleDialogPort(launcher);
    }
    if (!std::dynamic_pointer_cast<CQtTitleDialog>(GetTitleDialogPort()))
        SetTitleDialogPort(std::make_shared<CQtTitleDialog>());
    if (!std::dynamic_pointer_cast<CQtWindowPort>(GetOptionWindowPort()))
        SetOptionWindowPort(std::make_shared<CQtWindowPort>());
    option.SeqCmdContext().SetEditors(std::make_shared<CQtEditorPort>(option.SeqCmdContext()));
    return true;
}

}  // namespace ui
