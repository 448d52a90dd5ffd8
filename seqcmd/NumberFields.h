#pragma once
// Why a line of numbers after its mnemonic was refused, in words the user can act on: "VDPRE
// needs 10 numbers after the mnemonic, found 9". The commands read their lines with sscanf; this
// only explains a refusal, it never decides one.
#include <optional>
#include <string>

namespace seqcmd {

// A decimal whole number with an optional sign as the whole word (white space may follow it, none
// may lead), the value clamped to an int; nullopt for any other word.
std::optional<int> WholeNumber(const std::string& word);

// `kinds` holds one letter per number after the mnemonic: 'i' a whole number, 'f' any number.
// The line's first word is the mnemonic and is skipped unread.
std::string NumberFieldsProblem(const std::string& mnemonic, const std::string& line, const char* kinds,
                                int scannedNumbers);

}  // namespace seqcmd
