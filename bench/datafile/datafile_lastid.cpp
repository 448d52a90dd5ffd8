// Prints the last measure id of a data file (for timing against other tools).
#include <cstdio>

#include "datafile/MeasureId.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: datafile_lastid FILE\n");
        return 2;
    }
    std::printf("%d\n", resistra::LastMeasureId(argv[1]));
    return 0;
}
