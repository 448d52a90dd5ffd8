/*
 * Creates Qt buttons, rows and labels without a parent; they gain an owner once the layout holding
 * them is installed on a window.
 */
#include "ui/DialogParts.h"

#include <QVBoxLayout>

namespace ui {

QPushButton* DefaultButton(const QString& text) {
    auto* button = new QPushButton(text);
    button->setDefault(true);
    return button;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    // The stretch comes first, so it takes the spare width and pushes the buttons right.
    row->addStretch();
    for (QPushButton* b : buttons) row->addWidget(b);
    return row;
}

std::pair<QPushButton*, QPushButton*> AddSheetButtons(QDialog* sheet, QWidget* body) {
    QPushButton* ok = DefaultButton("OK");
    auto* cancel = new QPushButton("Cancel");
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(body);
    layout->addLayout(ButtonRow({ok, cancel}));
    QObject::connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    return {ok, cancel};
}

void AddHeadings(QGridLayout* grid, int row, int first, std::initializer_list<const char*> texts) {
    // With `first` 1, three texts land in columns 1 to 3.
    int column = first;
    for (const char* text : texts) grid->addWidget(new QLabel(text), row, column++);
}

}  // namespace ui
