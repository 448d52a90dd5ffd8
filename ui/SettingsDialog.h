#pragma once
// "Resistra Settings": the fields of the keys a service engineer edits, bound to the settings
// controller (ui/SettingsController.h), which holds the rules.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>

#include "ui/SettingsController.h"

namespace ui {

class CSettingsDlg : public QDialog {
public:
    // `path`: the option's Resistra.ini; `applyAtOnce` as the controller takes it.
    CSettingsDlg(const std::string& path, std::function<void()> applyAtOnce, QWidget* parent);
    CSettingsController& Controller() { return m_controller; }
    // The field of a key ("CAN/Node"): a line edit, or a list for a key with named values.
    QWidget* FieldOf(const stSETTING_KEY& key) const;
    QLabel* MessageLabel() const { return m_message; }
    QPushButton *save, *reload, *close;

private:
    // Puts the controller's field texts into the widgets.
    void ShowFields();
    void OnSave();

    CSettingsController m_controller;
    std::map<const stSETTING_KEY*, QWidget*> m_fields;
    QLabel* m_message;
    bool m_showing = false;  // the widgets are being filled: no edit reaches the controller
};

}  // namespace ui
