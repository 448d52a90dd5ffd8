// libFuzzer target; the checks live in FuzzEntries.cpp so the corpus replay test runs them too.
#include "tests/fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return datafile::fuzz::FuzzDataMap(data, size);
}
