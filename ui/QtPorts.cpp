/*
 * Turns the platform layer's message box and file requests into modal Qt dialogs, and the user's
 * answer back into a platform button id or a path. Both Show methods hand their whole body to
 * RunOnWindowThread, so a dialog is built, run and destroyed within one call and its result
 * travels back as the return value. Flags are decoded by two small lookups, and DialogParent picks
 * the window each dialog belongs to.
 */
#include "ui/QtPorts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "ui/GuiThread.h"

namespace ui {

namespace {
struct stBUTTON {
    int id;
    QMessageBox::StandardButton qt;
};

// The low four bits of the flags pick the set, and an unlisted set gets a lone OK. Show uses the
// rows in both directions, to add the buttons and to translate the pressed one back, so a Qt
// button may occur once per set.
std::vector<stBUTTON> Buttons(unsigned flags) {
    using B = QMessageBox;
    switch (flags & 0xF) {
        case plat::MB_OKCANCEL: return {{plat::IDOK, B::Ok}, {plat::IDCANCEL, B::Cancel}};
        case plat::MB_ABORTRETRYIGNORE:
            return {{plat::IDABORT, B::Abort}, {plat::IDRETRY, B::Retry}, {plat::IDIGNORE, B::Ignore}};
        case plat::MB_YESNOCANCEL: return {{plat::IDYES, B::Yes}, {plat::IDNO, B::No}, {plat::IDCANCEL, B::Cancel}};
        case plat::MB_YESNO: return {{plat::IDYES, B::Yes}, {plat::IDNO, B::No}};
        case plat::MB_RETRYCANCEL: return {{plat::IDRETRY, B::Retry}, {plat::IDCANCEL, B::Cancel}};
        default: return {{plat::IDOK, B::Ok}};
    }
}

QMessageBox::Icon Icon(unsigned flags) {
    switch (flags & 0xF0) {
        case plat::MB_ICONERROR: return QMessageBox::Critical;
        case plat::MB_ICONQUESTION: return QMessageBox::Question;
        case plat::MB_ICONWARNING: return QMessageBox::Warning;
        case plat::MB_ICONINFORMATION: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
    }
}
}  // namespace

QWidget* FindHostWindow(int id) {
    if (id == 0) return nullptr;
    // internalWinId only reads the handle, whereas winId would create a native window for widgets
    // that have none yet. The handle is narrowed to int because the id is one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() != 0 && static_cast<int>(w->internalWinId()) == id) return w;
    return nullptr;
}

// A running modal dialog comes first, so that a nested box belongs to it and not to a window it
// blocks.
QWidget* DialogParent(int hostWindow) {
    if (QWidget* active = QApplication::activeModalWidget()) return active;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return FindHostWindow(hostWindow);
}

int CQtMessageBox::Show(const std::string& text, const std::string& caption, unsigned flags) {
    return RunOnWindowThread([&]() -> int {
        QMessageBox box(Icon(flags), QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::NoButton, DialogParent());
        const std::vector<stBUTTON> buttons = Buttons(flags);
        for (const stBUTTON& b : buttons) box.addButton(b.qt);
        const int def = plat::DefaultButton(flags);
        for (const stBUTTON& b : buttons)
            if (b.id == def) box.setDefaultButton(b.qt);
        // Task-modal boxes block the whole application, as the host's windows all belong to it.
        box.setWindowModality((flags & plat::MB_TASKMODAL) ? Qt::ApplicationModal : Qt::WindowModal);
        box.exec();
        // Without a clicked button this is NoButton, which matches no row and leads to the
        // fallbacks below.
        const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
        for (const stBUTTON& b : buttons)
            if (b.qt == pressed) return b.id;
        // The close box answers Cancel where there is one, else the default button.
        for (const stBUTTON& b : buttons)
            if (b.id == plat::IDCANCEL) return b.id;
        return def;
    });
}

QString QtFilter(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split('|');
    QStringList out;
    // Parts come in pairs of description and pattern. "A (*.a)|*.a|" splits into three parts, and
    // the empty last one has no partner, so the loop stops. Only the description is kept, as Qt
    // reads the pattern from its parentheses.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) continue;
        QString name = parts[i];
        name.replace("(*.*)", "(*)");
        out << name;
    }
    return out.join(";;");
}

std::optional<std::string> CQtFileDialog::Show(const plat::FileDialogRequest& request) {
    return RunOnWindowThread([&]() -> std::optional<std::string> {
        QFileDialog dialog(DialogParent(), QString::fromStdString(request.title),
                           QString::fromStdString(request.initialFolder), QtFilter(request.filter));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(request.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // The option's "Browse" takes a new name too: it then creates the file.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!request.defaultExtension.empty())
            dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
        // A name with a wildcard is a pattern, not a file, so it is not preselected.
        if (!request.initialName.empty() && request.initialName.find('*') == std::string::npos)
            dialog.selectFile(QString::fromStdString(request.initialName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().front().toStdString();
    });
}

}  // namespace ui
