#include "host/gui/ResultsTable.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

#include "host/ResultsText.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

namespace {
QString Utf8(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

CResultsTable::CResultsTable(QWidget* parent) : QGroupBox("Last results", parent) {
    table = new QTableWidget;
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table);
    // Three channels and the heading without scrolling.
    table->setMinimumHeight(table->horizontalHeader()->sizeHint().height() +
                            4 * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
}

bool CResultsTable::Take(const std::string& text) {
    if (!IsResultsText(text)) return false;
    const std::tm at = plat::LocalTime(plat::Now());
    std::optional<stRESULTS_TABLE> parsed = ParseResultsText(text);
    const std::string kind = parsed ? parsed->kind : text.substr(0, text.find(':'));
    setTitle(Utf8(plat::Format("Last results: %s at %02d:%02d:%02d", kind.c_str(), at.tm_hour, at.tm_min, at.tm_sec)));
    table->clear();
    table->clearSpans();
    if (!parsed) {
        table->setColumnCount(1);
        table->setRowCount(1);
        table->setHorizontalHeaderLabels({"as the option gave them"});
        table->setItem(0, 0, new QTableWidgetItem(Utf8(text.substr(text.find(':') + 1))));
        return true;
    }
    size_t columns = parsed->header.size();
    for (const std::vector<std::string>& cells : parsed->rows) columns = std::max(columns, cells.size());
    table->setColumnCount(static_cast<int>(columns));
    QStringList header;
    for (const std::string& h : parsed->header) header << Utf8(h);
    while (header.size() < static_cast<int>(columns)) header << "";
    table->setHorizontalHeaderLabels(header);
    table->setRowCount(static_cast<int>(parsed->rows.size()));
    for (size_t r = 0; r < parsed->rows.size(); ++r) {
        const std::vector<std::string>& cells = parsed->rows[r];
        for (size_t c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(Utf8(cells[c]));
            if (c > 0 && cells[c] != "-" && cells[c].rfind("!", 0) != 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Failed checks catch the eye.
            if (cells[c].rfind("!", 0) == 0) item->setForeground(QColor(0xb0, 0x1c, 0x1c));
            table->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
        // "no result" spans the channel's row.
        if (cells.size() == 2 && columns > 2) table->setSpan(static_cast<int>(r), 1, 1, static_cast<int>(columns) - 1);
    }
    table->resizeColumnsToContents();
    return true;
}
