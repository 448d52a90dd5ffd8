#pragma once
// Fills the option's ports with the Qt windows and dialogs when the host runs a Qt application;
// a host without one (the command-line host, CI) keeps the headless ports.
class COption;

namespace ui {
// True when the windows were installed. Idempotent.
bool InstallWindowLayer(COption& option);
}  // namespace ui
