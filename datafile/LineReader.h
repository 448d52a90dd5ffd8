#pragma once
// Reads text lines of any length from an open file. Lines end in LF or CR LF; the terminator is
// not part of the line. Bytes are kept as they are (Windows-1252, NUL, junk).
#include <cstdio>
#include <string>

namespace resistra {

// false at the end of the file or on a read error (tell them apart with std::ferror).
bool ReadLine(std::FILE* file, std::string& line);

}  // namespace resistra
