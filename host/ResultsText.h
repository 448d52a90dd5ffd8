#pragma once
// The option's results texts, as the host reads them for its displays: "<kind> results: Ch1 <name>
// = <value> [+/- <error>] <unit>[, <name> = <value> <unit>]...; Ch2 no result; ...". The option
// shows one when a measurement has its results, so every kind of run reaches the host this way,
// whichever data file (if any) the results went to.
#include <optional>
#include <string>
#include <vector>

// True for the option's results texts.
bool IsResultsText(const std::string& text);

// Such a text (in UTF-8) as a table: the heading, then one row per channel in the text's order.
// A "+/-" column follows a value that has an error; the standard uncertainty "u" is headed with
// its coverage factor; a unit the column's title does not name stays in its cell; a value a
// channel did not give is "-"; failed checks are marked "! name...". A channel without results is
// its number and "no result".
struct stRESULTS_TABLE {
    std::string kind;  // "Hall results"
    std::vector<std::string> header;  // "Ch" first
    std::vector<std::vector<std::string>> rows;
};
// None when the text is no results text or its channels cannot be read.
std::optional<stRESULTS_TABLE> ParseResultsText(const std::string& text);
