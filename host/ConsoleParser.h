#pragma once
// One console line: "METHOD ARG ARG ...". Arguments are separated by blanks: texts in double
// quotes (with \" \\ \n \r \t escapes), integers (decimal or 0x hexadecimal, 32-bit), doubles, and
// bare words (a mnemonic in place of a command id, or $last / $N for an earlier result).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct stCONSOLE_ARG {
    enum class Kind { Int, Double, Text, Word };
    Kind kind = Kind::Int;
    int32_t i = 0;
    double d = 0.0;
    std::string text;  // Text and Word
};

struct stCONSOLE_LINE {
    std::string method;
    std::vector<stCONSOLE_ARG> args;
};

// Nothing for a blank or comment line (first non-blank ";" or "#") and for a malformed line; then
// `error` says what is wrong (empty for a blank line).
std::optional<stCONSOLE_LINE> ParseConsoleLine(const std::string& line, std::string* error);

// Reads one number token: "12", "-7", "0x1F", "0xFFFFFFFF" (as -1), "1.5", "-2e3". Integers beyond
// 32 bits become doubles.
std::optional<stCONSOLE_ARG> ParseNumber(const std::string& token);
