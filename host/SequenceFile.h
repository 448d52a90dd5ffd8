#pragma once
// A sequence file: one command line per line, mnemonic first. Blank lines and lines whose first
// non-blank character is ";" or "#" are skipped. Lines keep their bytes (Windows-1252 as the
// option stores them); CR LF and LF line ends are both read.
#include <optional>
#include <string>
#include <vector>

struct stSEQ_LINE {
    int lineNumber = 0;  // in the file, from 1
    std::string text;  // the whole line without its line end and leading blanks
    std::string mnemonic;  // the first word
    std::string params;  // the text after the mnemonic and the one blank that follows it
};

std::vector<stSEQ_LINE> ParseSequenceText(const std::string& text);
// Nothing when the file cannot be read.
std::optional<std::vector<stSEQ_LINE>> ReadSequenceFile(const std::string& path);
