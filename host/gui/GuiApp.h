#pragma once
// `labora --gui` and `labora plot FILE`.
#include <string>

#include "host/LaboraOptions.h"
#include "host/LaboraSession.h"

struct stGUI_RUN {
    stSESSION_CONFIG session;
    std::string dataDir;
    std::string logFile;
};

// The main window, the option installed with it as the parent of the option's windows, the event
// loop, UnInstall. With --screenshot the picture is saved once the option is installed (after
// --open's pick) and the host ends; with --screenshot-at it is saved that far into the run and the
// host ends with the run.
int RunGuiHost(int argc, char** argv, const stLABORA_OPTIONS& options, const stGUI_RUN& run);
// A plot window of one data file, without the option.
int RunPlotCommand(int argc, char** argv, const stLABORA_OPTIONS& options);
