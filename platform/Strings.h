#pragma once
// Small text helpers shared by every layer.
#include <cstdarg>
#include <string>
#include <string_view>

namespace plat {

// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// The text printf gives for "%.*g" (`digits` significant digits) and "%.*f" (`decimals` after the
// point), appended to `out` without parsing a format: rows of numbers are written between the
// waits of a run. Byte for byte what Format gives, in any locale.
void AppendGeneral(std::string& out, double value, int digits = 6);
void AppendFixed(std::string& out, double value, int decimals);
void AppendInt(std::string& out, long long value);

// A 0..23 hour on the 12-hour clock: 12, 1 .. 11 with "AM" before noon, "PM" from noon on. Written by
// hand because the process locale may not be "C" once a window system has started.
struct stHOUR12 {
    int hour;
    const char* suffix;
};
constexpr stHOUR12 TwelveHour(int hour24) { return {hour24 % 12 == 0 ? 12 : hour24 % 12, hour24 < 12 ? "AM" : "PM"}; }

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);
std::string Trim(std::string_view s);

// The text in double quotes, with '"' and backslash escaped and CR and LF written as \r and \n.
std::string QuoteEscaped(std::string_view s);

// Text after the last '/', and the text before it ("" when there is none).
std::string FileNamePart(std::string_view path);
std::string FolderPart(std::string_view path);

// A file error cause for a message: the errno value with its meaning in words, "2 (No such file or
// directory)"; the bare number when the system has no words for it (0, negative, unknown).
std::string ErrorCauseText(int err);

}  // namespace plat
