#pragma once
// Reads text lines from an open file. Lines end in LF or CR LF; the terminator is not part of the
// line. Bytes are kept as they are (Windows-1252, NUL, junk). A line longer than
// plat::kMaxLineBytes is no line of the files read here (headers, maps): it is skipped whole, so
// that a file without a line break costs no more memory than the bound.
#include <cstdio>
#include <string>

namespace datafile {

// false at the end of the file or on a read error (tell them apart with std::ferror).
bool ReadLine(std::FILE* file, std::string& line);

}  // namespace datafile
