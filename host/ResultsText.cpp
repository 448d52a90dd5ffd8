/*
 * Parses a one-line results text, such as "X results: Ch1 R = 5 +/- 0.1 Ohm; Ch2 no result", into
 * a table. A first pass reads each channel's fields and gathers the columns in order of first
 * appearance; a second lays every row out over them. Two passes are needed because a later channel
 * may add a column or bring the first error to one. One malformed block rejects the whole text.
 */
#include "host/ResultsText.h"

#include <algorithm>
#include <map>
#include <sstream>

namespace {
// The fields of a results text with a column of their own: the standard uncertainty of the value
// and the names of the failed quality checks.
const char* const kUncertaintyField = "u";
const char* const kFlagsField = "flags";

std::string Trim(const std::string& text) {
    size_t from = text.find_first_not_of(' ');
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

std::vector<std::string> SplitOn(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    // Gives at least one part, and an empty last one when the text ends with the separator.
    for (size_t from = 0;;) {
        size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + separator.size();
    }
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}
}  // namespace

bool IsResultsText(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    // One word, then "results".
    const std::string head = text.substr(0, colon);
    const size_t blank = head.find(' ');
    // Everything from the first blank to the colon must be " results", so "IV results:" passes but
    // "IV curve results:" does not.
    return blank != std::string::npos && blank > 0 && head.substr(blank) == " results";
}

std::optional<stRESULTS_TABLE> ParseResultsText(const std::string& text) {
    if (!IsResultsText(text)) return std::nullopt;
    const size_t colon = text.find(':');
    struct Column {
        std::string name, unit;
        bool error = false;
    };
    struct Cell {
        std::string value, error, unit;
    };
    struct Row {
        std::string channel;
        std::map<std::string, Cell> cells;
        bool none = false;
    };
    std::vector<Column> columns;
    std::vector<Row> rows;
    for (const std::string& block : SplitOn(text.substr(colon + 1), ";")) {
        const std::string b = Trim(block);
        // Skipping empty blocks allows a ";" at the end.
        if (b.empty()) continue;
        // Counting starts behind "Ch": in "Ch12 R = 5" it stops at 4 and the channel is "12". If
        // it is still 2 there is no channel number.
        size_t digits = 2;
        while (digits < b.size() && b[digits] >= '0' && b[digits] <= '9') ++digits;
        if (b.compare(0, 2, "Ch") != 0 || digits == 2) return std::nullopt;
        Row row;
        row.channel = b.substr(2, digits - 2);
        const std::string rest = Trim(b.substr(digits));
        if (rest == "no result") {
            row.none = true;
            rows.push_back(row);
            continue;
        }
        // The separator includes the blank, so a comma directly followed by a character stays
        // inside its field.
        for (const std::string& field : SplitOn(rest, ", ")) {
            const size_t eq = field.find(" = ");
            if (eq == std::string::npos) return std::nullopt;
            const std::string name = Trim(field.substr(0, eq));
            std::vector<std::string> words = Words(field.substr(eq + 3));
            // Also guarantees the words[0] used below.
            if (name.empty() || words.empty()) return std::nullopt;
            Cell cell;
            if (name == kFlagsField) {
                // The failed quality checks by name, marked so that they catch the eye.
                cell.value = "!";
                for (const std::string& w : words) cell.value += " " + w;
            } else {
                cell.value = words[0];
                size_t unitFrom = 1;
                // "5.1 +/- 0.2 mOhm cm" gives value 5.1, error 0.2 and unit "mOhm cm"; without an
                // error the unit starts at the second word.
                if (words.size() >= 3 && words[1] == "+/-") {
                    cell.error = words[2];
                    unitFrom = 3;
                }
                for (size_t i = unitFrom; i < words.size(); ++i) cell.unit += (i == unitFrom ? "" : " ") + words[i];
            }
            auto column = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
            // The first channel that has the field sets the column's unit; cells in another unit
            // are handled in the layout below.
            if (column == columns.end()) column = columns.insert(columns.end(), Column{name, cell.unit, false});
            // One error in any channel is enough to give the column a "+/-" column beside it.
            column->error = column->error || !cell.error.empty();
            // If a block repeats a name, its last value wins.
            row.cells[name] = cell;
        }
        rows.push_back(row);
    }
    if (rows.empty()) return std::nullopt;

    stRESULTS_TABLE table;
    table.kind = text.substr(0, colon);
    table.header = {"Ch"};
    for (const Column& c : columns) {
        if (c.name == kUncertaintyField)
            table.header.push_back(c.unit.empty() ? "\u00B1 u (k = 1)" : "\u00B1 u (k = 1, " + c.unit + ")");
        else
            table.header.push_back(c.unit.empty() ? c.name : c.name + " (" + c.unit + ")");
        if (c.error) table.header.push_back("+/-");
    }
    for (const Row& row : rows) {
        std::vector<std::string> line = {row.channel};
        // Such a row has just two entries, however many the header has, so a reader must not index
        // it by header position.
        if (row.none) {
            line.push_back("no result");
            table.rows.push_back(line);
            continue;
        }
        for (const Column& c : columns) {
            auto it = row.cells.find(c.name);
            // A channel without a failed check has nothing in the flags column.
            const Cell missing{c.name == kFlagsField ? "" : "-", "", c.unit};
            const Cell cell = it == row.cells.end() ? missing : it->second;
            // A unit is repeated only where it differs from the header's: under "R (Ohm)" a cell
            // in mOhm shows as "3 mOhm".
            const std::string unit = cell.unit == c.unit ? "" : " " + cell.unit;
            line.push_back(cell.value + unit);
            // The empty entry keeps later cells under their own headers.
            if (c.error) line.push_back(cell.error.empty() ? "" : cell.error + unit);
        }
        table.rows.push_back(line);
    }
    return table;
}
