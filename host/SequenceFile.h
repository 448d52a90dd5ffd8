#pragma once
// A sequence file: one command line per line, mnemonic first. Blank lines and lines whose first
// non-blank character is ";" or "#" are skipped. The option takes Windows-1252: a file in UTF-8
// (with or without a byte-order mark) is converted, any other file is taken as Windows-1252
// already. CR LF and LF line ends are both read.
#include <string>
#include <vector>

struct stSEQ_LINE {
    int lineNumber = 0;  // in the file, from 1
    std::string text;  // the whole line without its line end and leading blanks
    std::string mnemonic;  // the first word
    std::string params;  // the text after the mnemonic and the one blank that follows it
};

enum class SeqFileResult {
    Read,
    Missing,
    NotAFile,  // a folder
    NotRegular,  // a FIFO, a device or a socket
    LineTooLong,  // a line longer than plat::kMaxLineBytes (longLine)
    Unreadable
};

struct stSEQ_FILE {
    SeqFileResult result = SeqFileResult::Read;
    int longLine = 0;  // the line over the bound, from 1
    std::vector<stSEQ_LINE> lines;
    // "line 4: ..." for each line with characters Windows-1252 has no byte for.
    std::vector<std::string> warnings;
};

// Windows-1252 text.
std::vector<stSEQ_LINE> ParseSequenceText(const std::string& text);
// The bytes of a file: UTF-8 converted, see above.
stSEQ_FILE ParseSequenceBytes(const std::string& bytes);
stSEQ_FILE ReadSequenceFile(const std::string& path);

// A change-datafile line whose path has no folder, or a relative one, gets the data folder in
// front, since the option takes only a path with a folder; an absolute path stays as written.
void ResolveDataFilePaths(std::vector<stSEQ_LINE>& lines, const std::string& dataDir);
// The paths the change-datafile lines name, as the option reads them.
std::vector<std::string> DataFilePaths(const std::vector<stSEQ_LINE>& lines);
