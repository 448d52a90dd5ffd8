#pragma once
// Whether windows can be shown, asked without loading a toolkit: a command-line program checks it
// before it loads its windows.
#include <string>

namespace plat {

// True when Qt has a platform to show windows on: QT_QPA_PLATFORM names one, or DISPLAY or
// WAYLAND_DISPLAY is set.
bool QtDisplayAvailable();
// What `program` says when there is none: that no display was found and how to run it offscreen.
std::string NoDisplayMessage(const std::string& program);

}  // namespace plat
