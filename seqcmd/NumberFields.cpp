#include "seqcmd/NumberFields.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/Strings.h"

namespace seqcmd {

std::optional<int> WholeNumber(const std::string& word) {
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || std::isspace(static_cast<unsigned char>(*begin))) return std::nullopt;
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end))) ++end;
    if (*end != '\0') return std::nullopt;
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

namespace {

// What %f and %lg take as a whole word (nan and inf included, as sscanf reads them).
bool IsNumber(const std::string& word) {
    const char* begin = word.c_str();
    char* end = nullptr;
    (void)std::strtod(begin, &end);
    return end != begin && *end == '\0';
}

}  // namespace

std::string NumberFieldsProblem(const std::string& mnemonic, const std::string& line, const char* kinds,
                                int scannedNumbers) {
    const int needed = static_cast<int>(std::strlen(kinds));
    std::istringstream in(line);
    std::string word;
    in >> word;  // the mnemonic
    std::vector<std::string> words;
    while (static_cast<int>(words.size()) < needed && in >> word) words.push_back(word);
    const std::string head = plat::Format("%s needs %d numbers after the mnemonic, ", mnemonic.c_str(), needed);
    for (size_t i = 0; i < words.size(); ++i) {
        const bool whole = kinds[i] == 'i';
        // What sscanf's %d and %u take as a whole word: an optional sign and decimal digits.
        if (whole ? WholeNumber(words[i]).has_value() : IsNumber(words[i])) continue;
        std::string text = head + plat::Format("found %zu before \"", i) + words[i] + "\"";
        if (whole && IsNumber(words[i])) text += ", which is not a whole number";
        return text;
    }
    if (static_cast<int>(words.size()) < needed) return head + plat::Format("found %zu", words.size());
    // Every word reads on its own, yet the line did not: say how far it got.
    return head + plat::Format("found %d", scannedNumbers < 0 ? 0 : scannedNumbers);
}

}  // namespace seqcmd
