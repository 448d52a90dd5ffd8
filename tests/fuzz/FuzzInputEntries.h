#pragma once
// Entry points for the readers of outside input beyond the data file: sequence lines and host
// lines, the socketcand text, the SDO client, the sample model, the settings file and the
// registry file. Shared by the libFuzzer targets and the corpus replay test; each aborts when a
// result breaks a rule its reader promises.
#include <cstddef>
#include <cstdint>

namespace datafile::fuzz {

// VDPRE, VDPHA and VDPMO lines.
int FuzzMeasureLine(const std::uint8_t* data, std::size_t size);
// A sequence file's bytes, its host lines and console lines.
int FuzzHostLine(const std::uint8_t* data, std::size_t size);
// A byte stream from a socketcand peer, cut into pieces by the input.
int FuzzCanText(const std::uint8_t* data, std::size_t size);
// An SDO upload and a download fed the input as responses.
int FuzzSdoClient(const std::uint8_t* data, std::size_t size);
int FuzzSampleModel(const std::uint8_t* data, std::size_t size);
// The bytes as Resistra.ini.
int FuzzSettingsFile(const std::uint8_t* data, std::size_t size);
// The bytes as the registry file, through the store's own read and repair.
int FuzzRegistryFile(const std::uint8_t* data, std::size_t size);
// The bytes as a data, raw or IV raw file given to labora export: read, then written in both forms.
int FuzzExportReader(const std::uint8_t* data, std::size_t size);

}  // namespace datafile::fuzz
