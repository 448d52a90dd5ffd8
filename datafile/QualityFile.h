#pragma once
// The companion file beside a data file: one row per data row and measured channel with the
// quality checks and the standard uncertainties (k = 1) of its results, and one row per field fit
// of a mobility study. Plain CSV for other programs: UTF-8 without a byte-order mark, LF line ends,
// one header row, numbers with 10 significant digits, an empty cell where a value was not measured.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "datafile/RowAppend.h"

namespace datafile {

// The checks with a column each, in column order.
enum class QualityCheck {
    Reciprocity,
    Reversal,
    Geometry,
    HallOffset,
    HallAgreement,
    Thermoelectric,
    Noise,
    IvLinearity,
    FieldLinearity,
};
inline constexpr int kQualityChecks = 9;
// The check's column name ("reciprocity", ..., "field_linearity").
const char* QualityCheckName(QualityCheck check);
// The name a failed check gives the flags cell: its column name, but "two_carriers" for
// field_linearity.
const char* QualityFlagName(QualityCheck check);

struct stQUALITY_ROW {
    int measure_id = 0;
    int channel = 0;
    std::string run;  // "resistivity", "hall" or "field_fit"
    double value = 0.0;  // resistivity or Hall coefficient in the data file's unit system
    std::optional<double> u_typeA, u_combined;
    std::optional<double> density, u_density, mobility, u_mobility;
    std::vector<std::string> flags;  // the failed checks, in column order
    std::array<std::optional<double>, kQualityChecks> checks{};
    std::optional<double> vdp_f;  // the van der Pauw factor
    std::optional<double> fit_intercept, fit_residual;  // ohm
    std::string carrier;  // "n" or "p" from the Hall coefficient's sign, "" when it has none

    std::optional<double>& Check(QualityCheck c) { return checks[static_cast<std::size_t>(c)]; }
    const std::optional<double>& Check(QualityCheck c) const { return checks[static_cast<std::size_t>(c)]; }
    void Flag(QualityCheck c) { flags.emplace_back(QualityFlagName(c)); }
};

// "<data file without .dat>.quality.csv".
std::string QualityFilePath(const std::string& dataFile);
// The header line, LF included.
const std::string& QualityHeaderLine();
// One row without its line end.
std::string FormatQualityRow(const stQUALITY_ROW& row);
// Appends the rows in one write, making the file with its header when it is missing or empty:
// all rows land on lines of their own, or none does.
stAPPEND_RESULT AppendQualityRows(const std::string& path, const std::vector<stQUALITY_ROW>& rows);

}  // namespace datafile
