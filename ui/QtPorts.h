#pragma once
// Message boxes and file dialogs as Qt dialogs, made on the window thread whichever thread asks.
#include <QString>
#include <QWidget>

#include "platform/Ports.h"

namespace ui {

class CQtMessageBox : public plat::MessageBoxPort {
public:
    int Show(const std::string& text, const std::string& caption, unsigned flags) override;
};

class CQtFileDialog : public plat::FileDialogPort {
public:
    std::optional<std::string> Show(const plat::FileDialogRequest& request) override;
};

// "Data files (*.dat)|*.dat|All files (*.*)|*.*|" as Qt writes it: "Data files (*.dat);;All files (*)".
QString QtFilter(const std::string& filter);
// The window a dialog of the option is parented to: the active window, else the host's main window
// by the id it passed to Install (0 or unknown: none).
QWidget* DialogParent(int hostWindow = 0);
// The host's main window by the id it passed to Install (0 or unknown: none).
QWidget* FindHostWindow(int id);

}  // namespace ui
