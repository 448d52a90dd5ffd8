// Prints the last measure id of a data file (for timing against other tools). --forward reads
// every byte with the reference scan instead of looking from the end.
#include <cstdio>
#include <cstring>

#include "datafile/MeasureId.h"

int main(int argc, char** argv) {
    const bool forward = argc == 3 && std::strcmp(argv[1], "--forward") == 0;
    if (argc != 2 && !forward) {
        std::fprintf(stderr, "usage: datafile_lastid [--forward] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::printf("%d\n", forward ? datafile::LastMeasureIdForward(path) : datafile::LastMeasureId(path));
    return 0;
}
