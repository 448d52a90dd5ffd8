// libFuzzer target; the checks live in FuzzSeqCmdEntries.cpp so the corpus replay test runs them too.
#include "tests/fuzz/FuzzSeqCmdEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return datafile::fuzz::FuzzDatafileCommentParser(data, size);
}
