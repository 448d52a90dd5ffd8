#pragma once
// The option's texts are single-byte Windows-1252; the terminal speaks UTF-8.
#include <string>
#include <string_view>

std::string Cp1252ToUtf8(std::string_view text);
// Characters without a Windows-1252 byte become '?'; bytes that are not valid UTF-8 pass unchanged.
std::string Utf8ToCp1252(std::string_view text);
