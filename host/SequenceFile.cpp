#include "host/SequenceFile.h"

#include <fstream>
#include <sstream>

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

std::vector<stSEQ_LINE> ParseSequenceText(const std::string& text) {
    std::vector<stSEQ_LINE> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        size_t start = 0;
        while (start < raw.size() && IsBlank(raw[start])) ++start;
        if (start == raw.size() || raw[start] == ';' || raw[start] == '#') continue;
        stSEQ_LINE line;
        line.lineNumber = number;
        line.text = raw.substr(start);
        size_t end = 0;
        while (end < line.text.size() && !IsBlank(line.text[end])) ++end;
        line.mnemonic = line.text.substr(0, end);
        line.params = end < line.text.size() ? line.text.substr(end + 1) : std::string();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::vector<stSEQ_LINE>> ReadSequenceFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return ParseSequenceText(bytes.str());
}
