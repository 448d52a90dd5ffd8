/*
 * Fills each empty port with its headless implementation, so later code can call through the ports
 * without null checks; a port already set keeps its object.
 */
#include "option/OptionPorts.h"

#include "option/DialogLauncher.h"
#include "option/OptionDataFileEnv.h"
#include "option/SampleDialogPort.h"
#include "option/WindowPort.h"

stOPTION_PORTS WithHeadlessPorts(stOPTION_PORTS ports) {
    if (!ports.windows) ports.windows = std::make_shared<CHeadlessWindowPort>();
    if (!ports.dialogs) ports.dialogs = std::make_shared<CHeadlessDialogLauncher>();
    if (!ports.samples) ports.samples = std::make_shared<CHeadlessSampleDialog>();
    if (!ports.titles) ports.titles = std::make_shared<CHeadlessTitleDialog>();
    return ports;
}
