#pragma once
// `labora export`: a self-describing UTF-8 copy of a data file, a raw file or an IV raw file, as
// JSON or CSV (docs/export.md). Every field keeps the file's own text; --si scales the CGS result
// columns by their powers of ten on the text itself, so no number is rounded on the way.
#include <optional>
#include <string>
#include <vector>

enum class ExportKind { Data, Raw, IvRaw };

struct stEXPORT_RECORD {
    int line = 0;
    std::string keyword;
    std::vector<std::string> fields;
};

struct stEXPORT_COLUMN {
    std::string title, name, unit;
};

struct stEXPORT_ROW {
    int line = 0;
    bool comment = false;
    std::string text;  // a comment row's line
    std::vector<std::string> fields;  // a measurement row's fields, as written
    std::string measureId;  // the "Measure ID" column's text, "" when none
};

struct stEXPORT_FILE {
    ExportKind kind = ExportKind::Data;
    std::vector<std::string> headerComments;
    std::vector<stEXPORT_RECORD> records;
    std::vector<stEXPORT_COLUMN> columns;
    std::vector<stEXPORT_ROW> rows;
    std::string unitSystem = "CGS";  // the UOM record's, CGS without one
};

struct stEXPORT_READ {
    std::optional<stEXPORT_FILE> file;
    int errorLine = 0;  // the line the reader refused, from 1
    std::string error;
};

// Reads a file's text (Windows-1252, CR LF or LF); the texts come back in UTF-8.
stEXPORT_READ ParseExportText(const std::string& bytes);

// The companion file's rows of one run kind, keyed by measure id and channel.
struct stQUALITY_TABLE {
    std::vector<std::string> names;  // the companion's column names after measure_id and channel
    struct stENTRY {
        std::string measureId, channel;
        std::vector<std::string> values;
    };
    std::vector<stENTRY> entries;
};
// The resistivity and hall rows of a companion file's text; nothing for a malformed one.
std::optional<stQUALITY_TABLE> ParseQualityText(const std::string& text);

struct stEXPORT_OPTIONS {
    bool csv = false;
    bool si = false;
    std::string source;  // the path named in the output
};

// `text` scaled by 10^shift on its digits ("1.5E-03", -2 -> "1.5E-05"); the text itself when it is
// no number.
std::string ShiftDecimal(const std::string& text, int shift);
// The power of ten that takes a CGS unit label (UTF-8) to SI, and the SI label; false for others.
bool SiConversion(const std::string& unit, int* shift, std::string* siUnit);

std::string FormatExport(const stEXPORT_FILE& file, const stQUALITY_TABLE* quality, const stEXPORT_OPTIONS& options);

// Reads `path` (and its companion file), writes the export to `output` ("" = standard output)
// through a temporary file renamed into place. 0 done; 1 with `error` set.
int RunExport(const std::string& path, const std::string& output, const stEXPORT_OPTIONS& options, std::string* error);

// Writes `text` to `output` through a temporary file beside it renamed into place, so that a failed
// write leaves no partial file; refuses to overwrite `source`. False with `error` set.
bool WriteExportFile(const std::string& output, const std::string& text, const std::string& source, std::string* error);
