#pragma once
// Plain records of the host data file header and of the option's sample set.
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace datafile {

// One "INFO," record: value first, then its name.
struct stINFO {
    std::string value;
    std::string name;
};

// A data type with its column numbers; the list is owned by the entry (and so by the header).
struct stDATA_TYPE {
    int type = 0;
    std::unique_ptr<std::vector<unsigned>> columns;
};

struct stPLOT_APPEARANCE {
    int values[5] = {0, 0, 0, 0, 0};
};

// The three lists below hold no entries in this system; their layout is ours.
struct stDATA_FILTER {
    int column = 0;
    double minimum = 0.0;
    double maximum = 0.0;
};

struct stDATA_APPEARANCE_DECL {
    std::string text;
};

struct stDATA_SCALE_DECL {
    int axis = 0;
    double minimum = 0.0;
    double maximum = 0.0;
};

// One sample of the sample set.
struct stSAMPLE_DESC {
    std::string name;  // never contains a comma
    double second = 1.0;  // never written to a file
    double thickness_mm = 0.0;
};

// The sample set: the data file title and one sample per channel 1 to 3.
struct stDATAFILE_DESC {
    std::string title;
    std::array<stSAMPLE_DESC, 3> samples;
};

}  // namespace datafile
