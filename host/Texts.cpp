#include "host/Texts.h"

#include <cmath>
#include <cstdlib>

#include "platform/Strings.h"

std::string HresultHex(plat::HRESULT hr) { return plat::Format("0x%08X", static_cast<unsigned>(hr)); }

std::optional<double> ParseFiniteNumber(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (*end || !std::isfinite(v)) return std::nullopt;
    return v;
}
