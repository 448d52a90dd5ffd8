#pragma once
// The option's texts are single-byte Windows-1252; the terminal speaks UTF-8.
#include <string>
#include <string_view>
#include <vector>

std::string Cp1252ToUtf8(std::string_view text);
// Characters without a Windows-1252 byte become '?' (each is added to `unmapped`, in UTF-8, when
// given); bytes that are not valid UTF-8 pass unchanged.
std::string Utf8ToCp1252(std::string_view text, std::vector<std::string>* unmapped = nullptr);
// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates.
bool IsUtf8(std::string_view text);
