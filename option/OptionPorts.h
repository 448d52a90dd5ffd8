#pragma once
// The ports through which one installation's objects reach windows and dialogs: the log window's
// and control panel's windows, the dialog launcher, the sample properties dialog and the data file
// title dialog. The window layer gives the option a way to make them; without one, or for a port
// it leaves empty, the headless port is used.
#include <functional>
#include <memory>

class IOptionWindowPort;
class IDialogLauncher;
class ISampleDialogPort;
class ITitleDialogPort;

struct stOPTION_PORTS {
    std::shared_ptr<IOptionWindowPort> windows;
    std::shared_ptr<IDialogLauncher> dialogs;
    std::shared_ptr<ISampleDialogPort> samples;
    std::shared_ptr<ITitleDialogPort> titles;
};

// Makes the ports of one installation; `mainWndHandle` is the host's main window Install was given.
using OptionPortsFactory = std::function<stOPTION_PORTS(int mainWndHandle)>;

// `ports` with the headless port in every empty place.
stOPTION_PORTS WithHeadlessPorts(stOPTION_PORTS ports);
