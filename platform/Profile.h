#pragma once
// Private-profile (.ini) files as the Windows profile functions read them: sections and keys match
// without regard to case, surrounding blanks are dropped, a value in matching quotes loses them,
// lines starting with ";" are comments, the first matching key wins. A missing file, section or key
// yields the default; a file that is not text never crashes the reader.
#include <cstddef>
#include <string>

namespace plat {

// Reads the leading decimal integer (optional sign); a value without digits gives 0.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue, const std::string& path);
// Returns at most maxChars characters of the value (the Windows buffer size minus its terminator).
std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    std::size_t maxChars, const std::string& path);

}  // namespace plat
