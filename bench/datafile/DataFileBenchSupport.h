#pragma once
// A data file of real measurement rows for the benchmarks and the command-line comparison.
#include <string>

namespace resistra::bench {

// Writes a header and `rows` van der Pauw rows (measure ids 1..rows) to path. Returns the last id.
int WriteMeasurementFile(const std::string& path, int rows);

}  // namespace resistra::bench
