#pragma once
// Entry points shared by the libFuzzer targets and the corpus replay test. Each one feeds the
// bytes to the data file readers and aborts when a result breaks a rule the readers promise.
#include <cstddef>
#include <cstdint>

namespace datafile::fuzz {

int FuzzSignatureCheck(const std::uint8_t* data, std::size_t size);
int FuzzSampleExtraction(const std::uint8_t* data, std::size_t size);
int FuzzLastMeasureId(const std::uint8_t* data, std::size_t size);
// The scan from the end against the forward rule, with read sizes and short reads from the input.
int FuzzLastMeasureIdFromEnd(const std::uint8_t* data, std::size_t size);
int FuzzDataMap(const std::uint8_t* data, std::size_t size);

}  // namespace datafile::fuzz
