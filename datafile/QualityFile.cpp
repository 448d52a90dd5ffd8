#include "datafile/QualityFile.h"

#include <cmath>
#include <cstdio>

namespace datafile {

namespace {

const char* const kCheckNames[kQualityChecks] = {
    "reciprocity",    "reversal", "geometry",     "hall_offset",     "hall_agreement",
    "thermoelectric", "noise",    "iv_linearity", "field_linearity",
};

void Number(std::string& line, const std::optional<double>& v) {
    line += ',';
    if (!v) return;
    if (std::isnan(*v)) return;
    if (std::isinf(*v)) {
        line += *v > 0 ? "inf" : "-inf";
        return;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", *v);
    line += text;
}

}  // namespace

const char* QualityCheckName(QualityCheck check) { return kCheckNames[static_cast<int>(check)]; }

const char* QualityFlagName(QualityCheck check) {
    return check == QualityCheck::FieldLinearity ? "two_carriers" : QualityCheckName(check);
}

std::string QualityFilePath(const std::string& dataFile) {
    std::string base = dataFile;
    const std::size_t slash = base.rfind('/');
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = base.substr(dot);
        for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (ext == ".dat") base.erase(dot);
    }
    return base + ".quality.csv";
}

const std::string& QualityHeaderLine() {
    static const std::string header = [] {
        std::string h = "measure_id,channel,run,value,u_typeA,u_combined,density,u_density,mobility,u_mobility,flags";
        for (const char* name : kCheckNames) h += std::string(",") + name;
        h += ",vdp_f,fit_intercept,fit_residual,carrier\n";
        return h;
    }();
    return header;
}

std::string FormatQualityRow(const stQUALITY_ROW& row) {
    std::string line = std::to_string(row.measure_id) + "," + std::to_string(row.channel) + "," + row.run;
    Number(line, row.value);
    for (const auto* v : {&row.u_typeA, &row.u_combined, &row.density, &row.u_density, &row.mobility, &row.u_mobility})
        Number(line, *v);
    line += ',';
    for (std::size_t i = 0; i < row.flags.size(); ++i) {
        if (i) line += ' ';
        line += row.flags[i];
    }
    for (const std::optional<double>& v : row.checks) Number(line, v);
    Number(line, row.vdp_f);
    Number(line, row.fit_intercept);
    Number(line, row.fit_residual);
    line += ',';
    line += row.carrier;
    return line;
}

stAPPEND_RESULT AppendQualityRows(const std::string& path, const std::vector<stQUALITY_ROW>& rows) {
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const stQUALITY_ROW& r : rows) lines.push_back(FormatQualityRow(r));
    stAPPEND_FORMAT format;
    format.lineEnd = "\n";
    format.header = [] { return QualityHeaderLine(); };
    return AppendRows(path, lines, format);
}

}  // namespace datafile
