#pragma once
// Entry points for the VDPDF and VDPCO line parsers, shared by the libFuzzer targets and the corpus
// replay test. Each one feeds the bytes to a command object (with a data file owner that answers
// from the input instead of the file system) and aborts when a result breaks a rule the command
// promises.
#include <cstddef>
#include <cstdint>

namespace datafile::fuzz {

int FuzzChangeDatafileParser(const std::uint8_t* data, std::size_t size);
int FuzzDatafileCommentParser(const std::uint8_t* data, std::size_t size);

}  // namespace datafile::fuzz
