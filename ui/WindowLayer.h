#pragma once
// Gives the option Qt windows and dialogs for each installation, and the platform Qt message boxes
// and file dialogs, when the host runs a Qt application; a host without one (the command-line host,
// CI) keeps the headless ports.
class COption;

namespace ui {
// True when the windows were installed. Idempotent.
bool InstallWindowLayer(COption& option);
}  // namespace ui
