#include "ui/WindowLayer.h"

#include <QApplication>

#include "option/COption.h"
#include "option/DialogLauncher.h"
#include "option/OptionDataFileEnv.h"
#include "option/SampleDialogPort.h"
#include "option/WindowPort.h"
#include "platform/Ports.h"
#include "ui/Dialogs.h"
#include "ui/QtPorts.h"
#include "ui/Windows.h"

namespace ui {

namespace {
// The platform's ports are the process's, but their code lives in this library: they go back to
// the headless ones before it is unloaded.
__attribute__((destructor)) void DropPlatformPorts() {
    if (dynamic_cast<CQtFileDialog*>(&plat::GetFileDialogPort())) plat::SetFileDialogPort(nullptr);
    if (dynamic_cast<CQtMessageBox*>(&plat::GetMessageBoxPort())) plat::SetMessageBoxPort(nullptr);
}
}  // namespace

bool InstallWindowLayer(COption& option) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    // Each platform port is set once; one a caller put back to headless meanwhile is set again.
    if (!dynamic_cast<CQtMessageBox*>(&plat::GetMessageBoxPort()))
        plat::SetMessageBoxPort(std::make_shared<CQtMessageBox>());
    if (!dynamic_cast<CQtFileDialog*>(&plat::GetFileDialogPort()))
        plat::SetFileDialogPort(std::make_shared<CQtFileDialog>());
    // Every installation gets windows and dialogs of its own, parented to the host's main window.
    option.SetPortsFactory([](int hostWindow) {
        stOPTION_PORTS ports;
        auto launcher = std::make_shared<CQtDialogLauncher>(hostWindow);
        ports.dialogs = launcher;
        ports.samples = launcher;
        ports.titles = std::make_shared<CQtTitleDialog>(hostWindow);
        ports.windows = std::make_shared<CQtWindowPort>();
        return ports;
    });
    option.SeqCmdContext().SetEditors(std::make_shared<CQtEditorPort>(option.SeqCmdContext()));
    return true;
}

}  // namespace ui
