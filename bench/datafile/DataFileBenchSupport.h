#pragma once
// A data file of real measurement rows for the benchmarks and the command-line comparison.
#include <string>

namespace datafile::bench {

// Writes a header and `rows` van der Pauw rows to path. The first `rows_with_id` rows carry the
// measure ids 1, 2, ...; the rest carry 0, which is no id (all rows when negative). Returns the
// last id.
int WriteMeasurementFile(const std::string& path, int rows, int rows_with_id = -1);

}  // namespace datafile::bench
