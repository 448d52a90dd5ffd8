#pragma once
// The host window's table of the last measurement's results, one row per channel: the values with
// their errors, the standard uncertainty and the failed checks, as the option's results text gives
// them (ParseResultsText).
#include <QGroupBox>
#include <string>

class QTableWidget;

class CResultsTable : public QGroupBox {
public:
    explicit CResultsTable(QWidget* parent = nullptr);
    // A results text (UTF-8) replaces the table and returns true; any other text changes nothing.
    // A results text whose channels cannot be read is shown as it stands.
    bool Take(const std::string& text);

    QTableWidget* table;
};
