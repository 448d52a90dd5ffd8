#pragma once
// Resources embedded in a shared library or program: named ELF sections that the build fills and
// that tools read from the file without loading it (the version resource, the type library).
#include <optional>
#include <string>

namespace plat {

// The bytes of section `sectionName` of the ELF file at `path`, or nothing when the file cannot be
// read, is not ELF, or has no such section.
std::optional<std::string> ReadFileSection(const std::string& path, const std::string& sectionName);

// Version resource: section ".fileversion" holding NUL-separated pairs of query path and value,
// e.g. "\StringFileInfo\040904b0\FileVersion" "2.0.0 Build 1". Returns the value of `query`
// (compared without regard to case).
std::optional<std::string> QueryFileVersionString(const std::string& path, const std::string& query);

// Path of the loaded module (shared library or program) that contains `address`.
std::string ModulePathOf(const void* address);

}  // namespace plat

// Embeds a version resource in the module that expands this macro once (at namespace scope).
#define PLAT_EMBED_FILE_VERSION(VERSION_TEXT)                                                           \
    extern "C" __attribute__((used, section(".fileversion"))) const char plat_file_version_resource[] = \
        "\\StringFileInfo\\040904b0\\FileVersion\0" VERSION_TEXT "\0"
