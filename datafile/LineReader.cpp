#include "datafile/LineReader.h"

#include <stdio.h>  // getline

#include <cstdlib>

namespace resistra {

bool ReadLine(std::FILE* file, std::string& line) {
    char* buffer = nullptr;
    size_t capacity = 0;
    const ssize_t n = ::getline(&buffer, &capacity, file);
    if (n < 0) {
        std::free(buffer);
        line.clear();
        return false;
    }
    size_t length = static_cast<size_t>(n);
    if (length > 0 && buffer[length - 1] == '\n') {
        --length;
        if (length > 0 && buffer[length - 1] == '\r') --length;
    }
    line.assign(buffer, length);
    std::free(buffer);
    return true;
}

}  // namespace resistra
