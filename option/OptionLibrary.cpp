// libResistraOption.so holds the option's archives whole; this file only gives the target a source.
#include "option/WindowsPlugin.h"
