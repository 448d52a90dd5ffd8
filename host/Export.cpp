/*
 * Turns a measurement file into JSON or CSV text while keeping each number as the characters the
 * file had. RunExport reads the bytes, ParseExportText cuts them into header records, columns and
 * rows in UTF-8, FormatExport renders the result, and the text goes to standard output or through
 * WriteExportFile. For data files a companion quality table is joined to the rows by measure id.
 * SI scaling is planned once per column and then applied to the exponent text of each field, so no
 * value passes through floating point. Nothing is kept between calls; a refused input comes back
 * as a line number and a reason.
 */
#include "host/Export.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "datafile/PlotData.h"
#include "datafile/QualityFile.h"
#include "host/Cp1252.h"
#include "host/FileReplace.h"

namespace fs = std::filesystem;

namespace {

// Element i is line i + 1 of the file, which the parser's line numbers rely on, so blank lines are
// kept. A final newline adds no empty last line, and one CR before each LF is dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Header and title lines are cut at every comma, with no quoting. The result has at least one
// element, even for an empty line, so callers may read fields[0] and columns.front() unchecked;
// "a,,b" gives three fields.
std::vector<std::string> SplitPlain(const std::string& line) {
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// "Name (unit)" -> name, unit; a title without a unit keeps it empty.
stEXPORT_COLUMN Column(const std::string& title) {
    stEXPORT_COLUMN c{title, title, ""};
    const auto open = title.rfind(" (");
    // The last " (" counts, so "A (b) (Oe)" has the name "A (b)" and the unit "Oe". Empty
    // parentheses fail the size test: in "X ()" open is 1 and the size 4 is not above 4, so the
    // whole title stays the name.
    if (open != std::string::npos && title.size() > open + 3 && title.back() == ')') {
        c.name = title.substr(0, open);
        c.unit = title.substr(open + 2, title.size() - open - 3);
    }
    return c;
}

// The pieces of a decimal number as text, so that signs, leading zeros and the case of the
// exponent letter survive.
struct stNUMBER {
    std::string sign, integer, fraction, exponentLetter, exponentSign, exponent;
    bool dot = false;
};

// Accepts the whole text or nothing: surrounding blanks, "nan" or trailing characters give false.
// ".5" and "5." both pass, since one digit on either side of the point is enough. On false, *n may
// be partly filled.
bool ParseNumber(const std::string& t, stNUMBER* n) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) n->sign = t[i++];
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) n->integer += t[i++];
    if (i < t.size() && t[i] == '.') {
        n->dot = true;
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) n->fraction += t[i++];
    }
    if (n->integer.empty() && n->fraction.empty()) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        n->exponentLetter = t[i++];
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) n->exponentSign = t[i++];
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) n->exponent += t[i++];
        // Six digits at most keep the exponent within the range of std::stol in ShiftDecimal,
        // which would throw on an overflow.
        if (n->exponent.empty() || n->exponent.size() > 6) return false;
    }
    return i == t.size();
}

// A number JSON takes as it stands: no '+', no leading zeros, digits on both sides of a point.
bool IsJsonNumber(const std::string& t) {
    stNUMBER n;
    if (!ParseNumber(t, &n) || n.sign == "+" || n.integer.empty()) return false;
    // "0" and "0.5" pass, "007" does not. Leading zeros in the exponent need no test, because JSON
    // allows them ("1.5E-05").
    if (n.integer.size() > 1 && n.integer[0] == '0') return false;
    if (n.dot && n.fraction.empty()) return false;
    return true;
}

std::string JsonString(const std::string& s) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and do not fall into the control
    // character branch below; they are copied as they are.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// A field as JSON: null when empty, the number's own text when JSON takes it, else a string.
std::string JsonValue(const std::string& field) {
    if (field.empty()) return "null";
    // "1.50" goes out as the bare number 1.50 with its last zero, while "+1" or ".5" becomes a
    // quoted string with the same characters.
    if (IsJsonNumber(field)) return field;
    return JsonString(field);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The shift of each column under --si (0: unchanged) and the titles the output gives them.
struct stCOLUMN_PLAN {
    std::vector<int> shift;
    std::vector<std::string> title, unit;
};

stCOLUMN_PLAN Plan(const stEXPORT_FILE& file, bool si) {
    stCOLUMN_PLAN plan;
    for (const stEXPORT_COLUMN& c : file.columns) {
        int shift = 0;
        std::string siUnit;
        // A file already in SI is left alone even with --si, so it cannot be scaled twice. Columns
        // whose unit SiConversion does not know, such as a temperature, keep their title and a
        // shift of 0.
        if (si && file.unitSystem == "CGS" && SiConversion(c.unit, &shift, &siUnit)) {
            plan.shift.push_back(shift);
            plan.title.push_back(c.name + " (" + siUnit + ")");
            plan.unit.push_back(siUnit);
        } else {
            plan.shift.push_back(0);
            plan.title.push_back(c.title);
            plan.unit.push_back(c.unit);
        }
    }
    return plan;
}

// Rows may be shorter or longer than the column list: a missing field reads as empty, and a field
// beyond the last column is returned unscaled.
std::string Field(const stEXPORT_ROW& row, std::size_t i, const stCOLUMN_PLAN& plan) {
    if (i >= row.fields.size()) return {};
    const int shift = i < plan.shift.size() ? plan.shift[i] : 0;
    return shift ? ShiftDecimal(row.fields[i], shift) : row.fields[i];
}

const char* KindName(ExportKind kind) {
    switch (kind) {
        case ExportKind::Raw: return "raw";
        case ExportKind::IvRaw: return "ivraw";
        default: return "data";
    }
}

// The pointers refer into `quality`, so they hold only while that table lives and is not changed.
// Rows without a measure id match nothing, even if the table has an entry with an empty id.
std::vector<const stQUALITY_TABLE::stENTRY*> QualityOf(const stQUALITY_TABLE* quality, const std::string& id) {
    std::vector<const stQUALITY_TABLE::stENTRY*> out;
    if (!quality || id.empty()) return out;
    for (const auto& e : quality->entries)
        if (e.measureId == id) out.push_back(&e);
    return out;
}

// Takes the first record of that keyword long enough to have the field; shorter ones are passed
// over.
std::string HeaderValue(const stEXPORT_FILE& file, const std::string& keyword, std::size_t field) {
    for (const stEXPORT_RECORD& r : file.records)
        if (r.keyword == keyword && r.fields.size() > field) return r.fields[field];
    return {};
}

// INFO records carry the value first and the key second, as in "INFO,value,APPNAME". The key is
// compared without its blanks, the value is returned with them, and the first match wins.
std::string InfoValue(const stEXPORT_FILE& file, const std::string& key) {
    for (const stEXPORT_RECORD& r : file.records)
        if (r.keyword == "INFO" && r.fields.size() >= 2 && Trim(r.fields[1]) == key) return r.fields[0];
    return {};
}

std::string FormatJson(const stEXPORT_FILE& file, const stQUALITY_TABLE* quality, const stEXPORT_OPTIONS& options) {
    const stCOLUMN_PLAN plan = Plan(file, options.si);
    // Must stay the same condition as in Plan, so that the unit system and factors announced here
    // agree with the scaled values in the rows.
    const bool converted = options.si && file.unitSystem == "CGS";
    std::ostringstream o;
    o << "{\n  \"format\": \"resistra-export\",\n  \"format_version\": 1,\n";
    o << "  \"source\": " << JsonString(options.source) << ",\n";
    o << "  \"kind\": \"" << KindName(file.kind) << "\",\n";
    // Written without escaping because the parser admits only "CGS" and "SI" as unit systems.
    o << "  \"unit_system\": \"" << (converted ? "SI" : file.unitSystem) << "\",\n";
    o << "  \"file_unit_system\": \"" << file.unitSystem << "\",\n";
    o << "  \"si_factors\": ";
    if (converted) {
        o << "{";
        // These must be spelled exactly like the keys in SiConversion. An unknown one would be
        // listed with an empty unit and a factor of 1e0, since the return value is not checked.
        const char* units[] = {"ohm-cm", "ohm-cm/Oe", "1/cm\xC2\xB3", "cm\xC2\xB2/V-sec"};
        for (int i = 0; i < 4; ++i) {
            int shift = 0;
            std::string si;
            SiConversion(units[i], &shift, &si);
            o << (i ? ", " : "") << JsonString(units[i]) << ": {\"unit\": " << JsonString(si) << ", \"factor\": 1e"
              << shift << "}";
        }
        o << "},\n";
    } else {
        o << "null,\n";
    }
    o << "  \"header\": {\n";
    o << "    \"title\": " << JsonString(HeaderValue(file, "TITLE", 0)) << ",\n";
    o << "    \"application\": " << JsonString(InfoValue(file, "APPNAME")) << ",\n";
    o << "    \"module\": {\"name\": " << JsonString(InfoValue(file, "RBM_MODULE_NAME"))
      << ", \"hardware_version\": " << JsonString(InfoValue(file, "RBM_HW_VERSION"))
      << ", \"software_version\": " << JsonString(InfoValue(file, "RBM_SOFTWARE_VERSION"))
      << ", \"serial_number\": " << JsonString(InfoValue(file, "RBM_SERIAL_NUMBER")) << "},\n";
    o << "    \"samples\": [";
    // Three samples are listed whatever the header holds: an absent one has the name "" and the
    // thickness null.
    for (int s = 1; s <= 3; ++s) {
        const std::string name = InfoValue(file, "Sample" + std::to_string(s) + " Name");
        const std::string thick = InfoValue(file, "Sample" + std::to_string(s) + " Thickness");
        o << (s > 1 ? ", " : "") << "{\"sample\": " << s << ", \"name\": " << JsonString(name)
          << ", \"thickness_mm\": " << JsonValue(thick) << "}";
    }
    o << "],\n    \"comments\": [";
    for (std::size_t i = 0; i < file.headerComments.size(); ++i)
        o << (i ? ", " : "") << JsonString(file.headerComments[i]);
    o << "],\n    \"records\": [\n";
    for (std::size_t i = 0; i < file.records.size(); ++i) {
        const stEXPORT_RECORD& r = file.records[i];
        o << "      {\"line\": " << r.line << ", \"keyword\": " << JsonString(r.keyword) << ", \"fields\": [";
        for (std::size_t f = 0; f < r.fields.size(); ++f) o << (f ? ", " : "") << JsonString(r.fields[f]);
        o << "]}" << (i + 1 < file.records.size() ? "," : "") << "\n";
    }
    o << "    ]\n  },\n  \"columns\": [\n";
    for (std::size_t i = 0; i < file.columns.size(); ++i) {
        o << "    {\"index\": " << i + 1 << ", \"title\": " << JsonString(plan.title[i])
          << ", \"name\": " << JsonString(file.columns[i].name) << ", \"unit\": " << JsonString(plan.unit[i]) << "}"
          << (i + 1 < file.columns.size() ? "," : "") << "\n";
    }
    o << "  ],\n";
    if (quality) {
        o << "  \"quality_columns\": [";
        for (std::size_t i = 0; i < quality->names.size(); ++i) o << (i ? ", " : "") << JsonString(quality->names[i]);
        o << "],\n";
    }
    o << "  \"rows\": [\n";
    for (std::size_t r = 0; r < file.rows.size(); ++r) {
        const stEXPORT_ROW& row = file.rows[r];
        o << "    {\"line\": " << row.line;
        if (row.comment) {
            o << ", \"type\": \"comment\", \"text\": " << JsonString(row.text) << "}";
        } else {
            o << ", \"type\": \"row\", \"measure_id\": " << JsonValue(row.measureId) << ", \"values\": [";
            // The number of values follows the row, not the column list, so readers must allow for
            // a short row or for one value more than there are columns.
            for (std::size_t f = 0; f < row.fields.size(); ++f) o << (f ? ", " : "") << JsonValue(Field(row, f, plan));
            o << "]";
            const auto entries = QualityOf(quality, row.measureId);
            // Tests the table and not the entries: with a table, a row without matches gets an
            // empty list; without one, the key is left out altogether.
            if (quality) {
                o << ", \"quality\": [";
                for (std::size_t e = 0; e < entries.size(); ++e) {
                    o << (e ? ", " : "") << "{\"channel\": " << JsonValue(entries[e]->channel);
                    // Each entry carries all the quality names, with null where its line was too
                    // short.
                    for (std::size_t v = 0; v < quality->names.size(); ++v)
                        o << ", " << JsonString(quality->names[v]) << ": "
                          << JsonValue(v < entries[e]->values.size() ? entries[e]->values[v] : "");
                    o << "}";
                }
                o << "]";
            }
            o << "}";
        }
        o << (r + 1 < file.rows.size() ? "," : "") << "\n";
    }
    o << "  ]\n}\n";
    return o.str();
}

std::string FormatCsv(const stEXPORT_FILE& file, const stQUALITY_TABLE* quality, const stEXPORT_OPTIONS& options) {
    const stCOLUMN_PLAN plan = Plan(file, options.si);
    // Every CSV line needs the same number of fields, so the widest row sets the width. With 5
    // titles and a last sweep point of 6 fields, the sixth column is headed "field 6".
    std::size_t width = file.columns.size();
    for (const stEXPORT_ROW& row : file.rows) width = std::max(width, row.fields.size());
    std::ostringstream o;
    o << "line,type,measure_id,comment";
    for (std::size_t i = 0; i < width; ++i)
        o << "," << CsvField(i < plan.title.size() ? plan.title[i] : "field " + std::to_string(i + 1));
    // Here and in the row loop the order must match: channels 1 to 3 outside, quality names
    // inside. Otherwise values land under the wrong title.
    if (quality)
        for (int ch = 1; ch <= 3; ++ch)
            for (const std::string& name : quality->names)
                o << "," << CsvField("Ch." + std::to_string(ch) + " quality " + name);
    o << "\n";
    for (const stEXPORT_ROW& row : file.rows) {
        o << row.line << "," << (row.comment ? "comment" : "row") << "," << CsvField(row.measureId) << ","
          << CsvField(row.comment ? row.text : "");
        // A comment row still writes its empty fields, so that it has as many columns as a
        // measurement row.
        for (std::size_t i = 0; i < width; ++i) o << "," << CsvField(row.comment ? "" : Field(row, i, plan));
        if (quality) {
            const auto entries = QualityOf(quality, row.comment ? "" : row.measureId);
            for (int ch = 1; ch <= 3; ++ch) {
                const stQUALITY_TABLE::stENTRY* e = nullptr;
                for (const auto* candidate : entries)
                    if (candidate->channel == std::to_string(ch)) e = candidate;
                for (std::size_t v = 0; v < quality->names.size(); ++v)
                    o << "," << CsvField(e && v < e->values.size() ? e->values[v] : "");
            }
        }
        o << "\n";
    }
    return o.str();
}

}  // namespace

// On false, *shift and *siUnit are left as they were. The shifts combine the parts of a unit: for
// ohm-cm/Oe, 1e-2 for the centimetre over 1e-4 tesla for the oersted gives 1e2.
bool SiConversion(const std::string& unit, int* shift, std::string* siUnit) {
    static const std::map<std::string, std::pair<int, std::string>> table = {
        {"ohm-cm", {-2, "ohm-m"}},
        {"ohm-cm/Oe", {2, "m\xC2\xB3/C"}},
        {"1/cm\xC2\xB3", {6, "1/m\xC2\xB3"}},
        {"cm\xC2\xB2/V-sec", {-4, "m\xC2\xB2/V-sec"}},
    };
    auto it = table.find(unit);
    if (it == table.end()) return false;
    *shift = it->second.first;
    *siUnit = it->second.second;
    return true;
}

// Only the exponent is rewritten; the sign and digits before it are cut from `text` unchanged. A
// number without an exponent gains one: "12.3" shifted by 2 becomes "12.3e+2".
std::string ShiftDecimal(const std::string& text, int shift) {
    stNUMBER n;
    if (shift == 0 || !ParseNumber(text, &n)) return text;
    const long exponent = (n.exponent.empty() ? 0 : std::stol(n.exponent)) * (n.exponentSign == "-" ? -1 : 1);
    const long shifted = exponent + shift;
    std::string mantissa =
        text.substr(0, text.size() - n.exponentLetter.size() - n.exponentSign.size() - n.exponent.size());
    // The magnitude is padded to the old exponent's width, so "5E+01" shifted by -4 has 1 - 4 = -3
    // and becomes "5E-03", in the file's own style.
    std::string digits = std::to_string(shifted < 0 ? -shifted : shifted);
    while (digits.size() < n.exponent.size()) digits.insert(digits.begin(), '0');
    return mantissa + (n.exponentLetter.empty() ? "e" : n.exponentLetter) + (shifted < 0 ? "-" : "+") + digits;
}

stEXPORT_READ ParseExportText(const std::string& bytes) {
    stEXPORT_READ out;
    // Every refusal goes through here, so a result has either a file or an error with its line,
    // never both.
    auto fail = [&](int line, std::string why) {
        out.file.reset();
        out.errorLine = line;
        out.error = std::move(why);
        return out;
    };
    const std::vector<std::string> lines = Lines(bytes);
    if (lines.empty() || lines[0] != "[Header]") return fail(1, "the first line is not [Header]: not a data file");
    stEXPORT_FILE file;
    std::size_t i = 1;
    // Leaves i at the [Data] line, or at lines.size() when there is none, which is refused after
    // the loop.
    for (; i < lines.size() && lines[i] != "[Data]"; ++i) {
        const int number = static_cast<int>(i) + 1;
        const std::string& raw = lines[i];
        if (raw.find('\0') != std::string::npos) return fail(number, "a NUL byte in the header");
        if (!raw.empty() && raw[0] == ';') {
            // Kept with its leading semicolon.
            file.headerComments.push_back(Cp1252ToUtf8(raw));
            continue;
        }
        std::vector<std::string> fields = SplitPlain(raw);
        const std::string keyword = Trim(fields[0]);
        if (keyword.empty()) return fail(number, "a header line without a record keyword");
        stEXPORT_RECORD record{number, keyword, {}};
        for (std::size_t f = 1; f < fields.size(); ++f) record.fields.push_back(Cp1252ToUtf8(fields[f]));
        // Any other unit system is refused, because scaling is decided by this text alone. With
        // several UOM records the last one holds, unlike InfoValue, which takes the first.
        if (keyword == "INFO" && record.fields.size() >= 2 && Trim(record.fields[1]) == "UOM") {
            const std::string uom = Trim(record.fields[0]);
            if (uom != "CGS" && uom != "SI") return fail(number, "the unit system is neither CGS nor SI: " + uom);
            file.unitSystem = uom;
        }
        file.records.push_back(std::move(record));
    }
    if (i >= lines.size()) return fail(static_cast<int>(lines.size()), "the file ends before its [Data] line");
    ++i;
    // A missing title line is named by the [Data] line before it, an empty one by itself.
    if (i >= lines.size()) return fail(static_cast<int>(i), "no column titles after [Data]");
    if (lines[i].empty()) return fail(static_cast<int>(i) + 1, "no column titles after [Data]");
    // Converted to UTF-8 before Column splits off the unit, since SiConversion looks up labels
    // such as "1/cm³" by their UTF-8 bytes.
    for (const std::string& title : SplitPlain(lines[i])) file.columns.push_back(Column(Cp1252ToUtf8(Trim(title))));
    // The first title alone tells the kind, and it must match exactly. The kind then decides
    // whether comment rows are recognised and whether a companion file is looked for.
    const std::string first = file.columns.front().title;
    if (first == "Comment")
        file.kind = ExportKind::Data;
    else if (first == "RBX state")
        file.kind = ExportKind::Raw;
    else if (first == "Time (sec)")
        file.kind = ExportKind::IvRaw;
    else
        return fail(static_cast<int>(i) + 1, "the column titles are not those of a data, raw or IV raw file");
    // Stays -1 in a file without the column; its rows then have an empty measure id and take no
    // quality entries.
    int idColumn = -1;
    for (std::size_t c = 0; c < file.columns.size(); ++c)
        if (file.columns[c].title == "Measure ID") idColumn = static_cast<int>(c);
    for (++i; i < lines.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const std::string& raw = lines[i];
        if (raw.find('\0') != std::string::npos) return fail(number, "a NUL byte in a row");
        stEXPORT_ROW row;
        row.line = number;
        std::vector<std::string> fields = datafile::SplitDataFields(raw);
        // In a data file the first column is the comment: if it has text, or the line is blank,
        // the whole line is kept as one text and not as fields. The other kinds have no such
        // column, so their lines are always measurement rows.
        if (file.kind == ExportKind::Data && (raw.empty() || !fields[0].empty())) {
            row.comment = true;
            row.text = Cp1252ToUtf8(raw);
            file.rows.push_back(std::move(row));
            continue;
        }
        // An IV sweep's last point has one field more than the titles; nothing has more.
        if (fields.size() > file.columns.size() + 1)
            return fail(number, std::to_string(fields.size()) + " fields, more than the " +
                                    std::to_string(file.columns.size()) + " columns");
        // Converted after the split, field by field, so the splitter works on the file's own
        // bytes.
        for (std::string& f : fields) row.fields.push_back(Cp1252ToUtf8(f));
        if (idColumn >= 0 && static_cast<std::size_t>(idColumn) < row.fields.size())
            row.measureId = Trim(row.fields[static_cast<std::size_t>(idColumn)]);
        file.rows.push_back(std::move(row));
    }
    out.file = std::move(file);
    return out;
}

std::optional<stQUALITY_TABLE> ParseQualityText(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty()) return std::nullopt;
    const std::vector<std::string> header = datafile::SplitDataFields(lines[0]);
    // A third column is required because the row loop below reads the run kind from it.
    if (header.size() < 3 || header[0] != "measure_id" || header[1] != "channel") return std::nullopt;
    stQUALITY_TABLE table;
    table.names.assign(header.begin() + 2, header.end());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f = datafile::SplitDataFields(lines[i]);
        // Lines of another run kind, or too short to have one, are skipped without refusing the
        // table.
        if (f.size() < 3 || (f[2] != "resistivity" && f[2] != "hall")) continue;
        // Values start at the run kind, in step with table.names, so values[0] is "resistivity" or
        // "hall". A line may hold fewer values than there are names; both formatters fill the gap.
        stQUALITY_TABLE::stENTRY e{f[0], f[1], std::vector<std::string>(f.begin() + 2, f.end())};
        table.entries.push_back(std::move(e));
    }
    return table;
}

std::string FormatExport(const stEXPORT_FILE& file, const stQUALITY_TABLE* quality, const stEXPORT_OPTIONS& options) {
    return options.csv ? FormatCsv(file, quality, options) : FormatJson(file, quality, options);
}

int RunExport(const std::string& path, const std::string& output, const stEXPORT_OPTIONS& given, std::string* error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        *error = fs::exists(path, ec) ? path + " is not a regular file" : "no file " + path;
        return 1;
    }
    // Binary, so that the parser sees the bytes as stored, CR included.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in && !in.eof()) {
        *error = "cannot read " + path;
        return 1;
    }
    stEXPORT_READ read = ParseExportText(bytes.str());
    if (!read.file) {
        *error = path + " line " + std::to_string(read.errorLine) + ": " + read.error;
        return 1;
    }
    // Stays empty for raw and IV raw files, and when the companion is absent or malformed; the
    // export then goes on without quality columns instead of failing.
    std::optional<stQUALITY_TABLE> quality;
    if (read.file->kind == ExportKind::Data) {
        const std::string companion = datafile::QualityFilePath(path);
        if (fs::is_regular_file(companion, ec)) {
            std::ifstream q(companion, std::ios::binary);
            std::ostringstream qt;
            qt << q.rdbuf();
            quality = ParseQualityText(qt.str());
        }
    }
    stEXPORT_OPTIONS options = given;
    // Replaces whatever source the caller had set, so the output names the file that was read.
    options.source = path;
    const std::string text = FormatExport(*read.file, quality ? &*quality : nullptr, options);
    if (output.empty() || output == "-") {
        // Flushed before the test below, so that a write error on buffered text, such as a full
        // disk, is seen here and not lost at exit.
        std::cout << text << std::flush;
        if (!std::cout) {
            *error = "cannot write the export to standard output";
            return 1;
        }
        return 0;
    }
    return WriteExportFile(output, text, path, error) ? 0 : 1;
}

bool WriteExportFile(const std::string& output, const std::string& text, const std::string& source,
                     std::string* error) {
    std::error_code ec;
    // Compares the files and not the spelling of the paths, so a relative path or a link to the
    // source is refused too. The existence test comes first because a new output has nothing to
    // compare. This must run before the replacement, which would destroy the measurement.
    if (fs::exists(output, ec) && fs::equivalent(output, source, ec)) {
        *error = "the export would overwrite " + source;
        return false;
    }
    return ReplaceFileWith(output, text, error);
}
