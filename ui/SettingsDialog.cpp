/*
 * Builds the settings window from the controller's key list and passes texts between its widgets
 * and that controller. The constructor lays out a label, a field and a note per key, then loads
 * the file and fills the fields through ShowFields. After that a user's change goes to the
 * controller at once, while Save and Reload call the controller first and show its answer
 * afterwards. m_showing keeps the two directions apart, so that filling a widget does not count as
 * an edit.
 */
#include "ui/SettingsDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace ui {

CSettingsDlg::CSettingsDlg(const std::string& path, std::function<void()> applyAtOnce, QWidget* parent)
    : QDialog(parent), m_controller(path, std::move(applyAtOnce)) {
    setWindowTitle(CSettingsController::kTitle);
    // Closing deletes the dialog, so it has to be made with new, and a plain pointer to it is dead
    // after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    // One group per section, in the file's order; the long [Quality] section has a column of its own.
    QGridLayout* grid = nullptr;
    std::vector<QLabel*> leftLabels, rightLabels;
    std::string_view section;
    for (const stSETTING_KEY* key : m_controller.Keys()) {
        // A change of section name starts a new group, so a section's keys must stand together in
        // Keys(): CAN, CAN, Quality gives two groups, but CAN, Quality, CAN gives three.
        if (!grid || key->section != section) {
            section = key->section;
            auto* group = new QGroupBox(QString::fromUtf8(section.data(), static_cast<int>(section.size())));
            grid = new QGridLayout(group);
            grid->setColumnStretch(2, 1);
            (section == "Quality" ? right : left)->addWidget(group);
        }
        // An empty grid already reports one row, so the first key goes to row 1, the next to row
        // 2, and row 0 stays empty.
        const int row = grid->rowCount();
        auto* label = new QLabel(QString::fromUtf8(key->label.data(), static_cast<int>(key->label.size())));
        const QString tip = QString::fromStdString("[" + std::string(key->section) + "] " + std::string(key->key) +
                                                   ": " + std::string(key->help));
        label->setToolTip(tip);
        QWidget* field;
        if (!key->choices.empty()) {
            auto* list = new QComboBox;
            list->setFixedWidth(110);
            // The item's data holds the value's text; the label is only what the list shows.
            // Clearing the list can fire this signal too, with empty data, which m_showing keeps
            // from Edit.
            connect(list, &QComboBox::currentIndexChanged, this, [this, key, list](int) {
                if (!m_showing) m_controller.Edit(*key, list->currentData().toString().toStdString());
            });
            field = list;
        } else {
            auto* edit = new QLineEdit;
            edit->setFixedWidth(key->kind == SettingKind::Text ? 220 : 110);
            connect(edit, &QLineEdit::textChanged, this, [this, key](const QString& text) {
                if (!m_showing) m_controller.Edit(*key, text.toStdString());
            });
            field = edit;
        }
        field->setObjectName(QString::fromStdString(std::string(key->section) + "/" + std::string(key->key)));
        field->setToolTip(tip);
        label->setBuddy(field);
        auto* note = new QLabel(QString::fromStdString(m_controller.Note(*key)));
        note->setForegroundRole(QPalette::PlaceholderText);
        (section == "Quality" ? rightLabels : leftLabels).push_back(label);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        grid->addWidget(note, row, 2);
        m_fields[key] = field;
    }
    // The fields of a column line up across its groups.
    for (const std::vector<QLabel*>* labels : {&leftLabels, &rightLabels}) {
        int width = 0;
        for (QLabel* l : *labels) width = std::max(width, l->sizeHint().width());
        for (QLabel* l : *labels) l->setMinimumWidth(width);
    }
    left->addStretch(1);
    right->addStretch(1);

    auto* pathLabel = new QLabel;
    pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message = new QLabel;
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    save = new QPushButton("Save");
    reload = new QPushButton("Reload");
    close = new QPushButton("Close");
    save->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(reload);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pathLabel);
    layout->addLayout(columns);
    layout->addWidget(m_message);
    layout->addLayout(buttons);

    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(reload, &QPushButton::clicked, this, [this] {
        // Load replaces unsaved edits with the file's values. ShowFields runs after a failed load
        // too, since it is what disables the fields and Save.
        m_controller.Load();
        ShowFields();
        m_message->setText(QString::fromStdString(m_controller.Message()));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    m_controller.Load();
    pathLabel->setText(QString::fromStdString(path));
    ShowFields();
    m_message->setText(QString::fromStdString(m_controller.Message()));
}

// Matches by address or by section and name, so a copy of a key finds its field as well. A key the
// window does not show gives nullptr.
QWidget* CSettingsDlg::FieldOf(const stSETTING_KEY& key) const {
    for (const auto& [k, field] : m_fields)
        if (k == &key || (k->section == key.section && k->key == key.key)) return field;
    return nullptr;
}

void CSettingsDlg::ShowFields() {
    // setText and clear send their change signals before they return, so the flag must be up
    // before the first field and down only after the last. Otherwise a half-filled list would
    // reach the controller as an edit.
    m_showing = true;
    const bool loaded = m_controller.Loaded();
    for (const auto& [key, field] : m_fields) {
        field->setEnabled(loaded);
        const QString text = QString::fromStdString(m_controller.Field(*key));
        if (auto* list = qobject_cast<QComboBox*>(field)) {
            list->clear();
            for (const auto& [value, label] : m_controller.Choices(*key))
                list->addItem(QString::fromStdString(label), QString::fromStdString(value));
            list->setCurrentIndex(list->findData(text));
        } else if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            edit->setText(text);
        }
    }
    save->setEnabled(loaded);
    m_showing = false;
}

void CSettingsDlg::OnSave() {
    const CSettingsController::stSAVE result = m_controller.Save();
    m_message->setText(QString::fromStdString(m_controller.Message()));
    // Only a written save refills the fields. After a refusal or a failed write the user's texts
    // stay as typed, ready to be corrected.
    if (result.written) ShowFields();
    if (result.refused) {
        if (QWidget* field = FieldOf(*result.refused)) {
            field->setFocus();
            if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
        }
    }
}

}  // namespace ui
