#pragma once
// The texts of the option log's lines: what follows date, time, AM/PM and the clock value.
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testing_support {

inline std::vector<std::string> LogTexts(const std::string& path) {
    std::vector<std::string> texts;
    for (const std::string& line : ReadLines(path)) {
        size_t pos = 0;
        for (int i = 0; i < 4 && pos != std::string::npos; ++i) {
            pos = line.find(' ', pos);
            if (pos != std::string::npos) ++pos;
        }
        texts.push_back(pos == std::string::npos ? line : line.substr(pos));
    }
    return texts;
}

}  // namespace testing_support
