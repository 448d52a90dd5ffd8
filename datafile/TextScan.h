#pragma once
// The integer conversion and the white space the readers use.
#include <string>

namespace datafile {

// atoi as the files expect it: leading white space, an optional sign, decimal digits, stop at the
// first other character. Saturates at the int range instead of overflowing.
int ParseLeadingInt(const char* begin, const char* end);

// The white space that the tokenizer and atoi skip (the C locale's isspace, no locale lookup).
inline bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace datafile
