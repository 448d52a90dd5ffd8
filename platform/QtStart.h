#pragma once
// What every Qt program of the project does before it makes its QApplication: a display to show on
// (or a plain refusal instead of Qt's abort), a private runtime folder when the session gives none,
// and the offscreen platform's warnings about what it cannot do kept out of the output.
#include <string>

#include "platform/Display.h"

namespace plat {

// For test programs: the offscreen platform when there is no display.
void UseOffscreenWithoutDisplay();
// XDG_RUNTIME_DIR names a private folder (made when the session set none, removed at exit), so
// that Qt neither warns nor shares /tmp/runtime-USER.
void EnsureRuntimeDir();
// Drops the offscreen platform's "This plugin does not support ..." warnings unless `verbose`.
void QuietOffscreenWarnings(bool verbose);
// The three above in order (tests: UseOffscreenWithoutDisplay first).
void PrepareQtProgram(bool verbose);
// Right after the QApplication is made: on Unix it takes every locale category from the
// environment, and a decimal comma (de_DE) would then split the numbers of the comma-separated
// data, raw and companion files. Texts and dates keep the user's locale.
void KeepNumbersInCLocale();

}  // namespace plat
