#include "core/OptionFlags.h"

OptionFlags& Flags() {
    static OptionFlags flags;
    return flags;
}
