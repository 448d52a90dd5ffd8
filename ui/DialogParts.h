#pragma once
// Pieces the option's dialogs build alike: their button rows and their grids of labelled fields.
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <initializer_list>
#include <string>
#include <utility>

namespace ui {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// The button Enter presses.
QPushButton* DefaultButton(const QString& text);

// The buttons at the right end of a row, in the order given, which is also their tab order.
QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons);

// A tabbed sheet's OK (the default button) and Cancel, in that order, under `body`; Cancel rejects
// the sheet and OK is left to the caller.
std::pair<QPushButton*, QPushButton*> AddSheetButtons(QDialog* sheet, QWidget* body);

// Column headings along `row` of a grid, from column `first`.
void AddHeadings(QGridLayout* grid, int row, int first, std::initializer_list<const char*> texts);

// A label in `column` and the field it names in the next column.
template <class W>
W* AddLabelled(QGridLayout* grid, int row, int column, const QString& label, W* field) {
    grid->addWidget(new QLabel(label), row, column);
    grid->addWidget(field, row, column + 1);
    return field;
}

}  // namespace ui
