#include "platform/Display.h"

#include <cstdlib>

namespace plat {
namespace {
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}
}  // namespace

bool QtDisplayAvailable() { return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

std::string NoDisplayMessage(const std::string& program) {
    return program + ": no display was found (DISPLAY and WAYLAND_DISPLAY are not set); to run without one, " +
           "set QT_QPA_PLATFORM=offscreen (QT_QPA_PLATFORM=offscreen " + program + " ...)";
}

}  // namespace plat
