// libFuzzer target; the checks live in FuzzInputEntries.cpp so the corpus replay test runs them too.
#include "tests/fuzz/FuzzInputEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return datafile::fuzz::FuzzExportReader(data, size);
}
