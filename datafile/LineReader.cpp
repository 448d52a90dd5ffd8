/*
 * Hands out the next line that fits the length bound, looping past overlong ones, and empties the
 * string when none is left.
 */
#include "datafile/LineReader.h"

#include "platform/Files.h"

namespace datafile {

bool ReadLine(std::FILE* file, std::string& line) {
    for (;;) {
        switch (plat::ReadBoundedLine(file, line)) {
            case plat::LineRead::Line: return true;
            case plat::LineRead::TooLong: continue;
            case plat::LineRead::End:
            case plat::LineRead::Error: line.clear(); return false;
        }
    }
}

}  // namespace datafile
