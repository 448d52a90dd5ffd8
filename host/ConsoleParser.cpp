/*
 * Turns one console line into a method name and typed arguments without running anything.
 * ParseConsoleLine walks the line once with a single index that its blank-skipping helper shares,
 * and hands each unquoted token to ParseNumber; a token refused there is kept as a word. Both
 * functions return an empty optional instead of throwing. For ParseConsoleLine that covers blank
 * and comment lines as well as malformed ones, so a caller tells them apart by whether the error
 * text is empty.
 */
#include "host/ConsoleParser.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::optional<stCONSOLE_ARG> ParseNumber(const std::string& token) {
    if (token.empty()) return std::nullopt;
    const char* s = token.c_str();
    char* end = nullptr;
    stCONSOLE_ARG arg;
    // Index of the first character after an optional sign; the prefix and digit checks below count
    // from here.
    size_t digits = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    bool hex =
        token.size() > digits + 2 && token[digits] == '0' && (token[digits + 1] == 'x' || token[digits + 1] == 'X');
    if (hex) {
        errno = 0;
        unsigned long long v = std::strtoull(s + digits + 2, &end, 16);
        // strtoull would itself accept blanks or a sign after the prefix, so the first character
        // must be a hex digit. A value wider than 32 bits is refused here, unlike a decimal one,
        // so 0x100000000 ends up as a word.
        if (*end || errno == ERANGE || v > 0xFFFFFFFFull || !std::isxdigit(static_cast<unsigned char>(s[digits + 2])))
            return std::nullopt;
        // Handles are shown in hexadecimal by the option's log; 0x80000000 and up are negative.
        auto u = static_cast<uint32_t>(v);
        // Negation is done unsigned, where wrapping is defined: -0x10 gives 0xFFFFFFF0, stored as
        // -16.
        arg.i = static_cast<int32_t>(s[0] == '-' ? 0u - u : u);
        return arg;
    }
    bool integral = true;
    for (size_t k = digits; k < token.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(token[k]))) integral = false;
    // A lone sign has no digits and falls through to strtod, which converts nothing and so refuses
    // it. 2147483648 also falls through and becomes a double.
    if (integral && token.size() > digits) {
        errno = 0;
        long long v = std::strtoll(s, &end, 10);
        if (!*end && errno != ERANGE && v >= std::numeric_limits<int32_t>::min() &&
            v <= std::numeric_limits<int32_t>::max()) {
            arg.i = static_cast<int32_t>(v);
            return arg;
        }
    }
    // Only plain decimal forms: "inf", "nan" and hexadecimal floats are words, not numbers.
    for (size_t k = digits; k < token.size(); ++k) {
        char c = token[k];
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+')
            return std::nullopt;
    }
    errno = 0;
    double d = std::strtod(s, &end);
    // The character filter lets through forms such as 1-2, where strtod stops early and *end is
    // not zero. 1e999 overflows to infinity and is refused too.
    if (*end || end == s || !std::isfinite(d)) return std::nullopt;
    arg.kind = stCONSOLE_ARG::Kind::Double;
    arg.d = d;
    return arg;
}

std::optional<stCONSOLE_LINE> ParseConsoleLine(const std::string& line, std::string* error) {
    if (error) error->clear();
    auto fail = [&](std::string what) -> std::optional<stCONSOLE_LINE> {
        if (error) *error = std::move(what);
        return std::nullopt;
    };
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < line.size() && IsBlank(line[i])) ++i;
    };
    skipBlanks();
    // A comment mark counts just at the start of the line; later on, ; or # is an ordinary
    // character of an argument.
    if (i == line.size() || line[i] == ';' || line[i] == '#') return std::nullopt;
    stCONSOLE_LINE parsed;
    while (i < line.size() && !IsBlank(line[i])) parsed.method += line[i++];
    for (char c : parsed.method)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return fail("not a method name: " + parsed.method);
    for (;;) {
        skipBlanks();
        if (i == line.size()) break;
        stCONSOLE_ARG arg;
        if (line[i] == '"') {
            arg.kind = stCONSOLE_ARG::Kind::Text;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash that ends the line has nothing to escape; it is taken as text, and
                // the missing closing quote then fails the line.
                if (c == '\\' && i < line.size()) {
                    char e = line[i++];
                    switch (e) {
                        case 'n': arg.text += '\n'; break;
                        case 'r': arg.text += '\r'; break;
                        case 't': arg.text += '\t'; break;
                        case '"': arg.text += '"'; break;
                        case '\\': arg.text += '\\'; break;
                        default: return fail(std::string("unknown escape \\") + e);
                    }
                    continue;
                }
                arg.text += c;
            }
            if (!closed) return fail("unterminated text");
            if (i < line.size() && !IsBlank(line[i])) return fail("blank expected after the closing quote");
        } else {
            std::string token;
            while (i < line.size() && !IsBlank(line[i])) {
                if (line[i] == '"') return fail("quote inside a word: " + token + "\"");
                token += line[i++];
            }
            if (auto number = ParseNumber(token)) {
                arg = *number;
            } else {
                arg.kind = stCONSOLE_ARG::Kind::Word;
                arg.text = token;
            }
        }
        parsed.args.push_back(std::move(arg));
    }
    return parsed;
}
