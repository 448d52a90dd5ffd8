#pragma once
// What the host tests ask of the texts labora prints and the option writes.
#include <string>

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
