#pragma once
// The command line of `labora`.
#include <cstdint>
#include <string>
#include <vector>

#include "host/InstallLayout.h"
#include "interfaces/InstallTree.h"

// The fastest platform clock that labora holds: beyond it a run's own work no longer fits in the
// waits it prescribes (at 1e6 a line's 3600 s time-out is 3.6 ms of real time) and lines time out.
inline constexpr double kMaxSpeed = 100000;

// --screenshot-at's limit: the platform's millisecond tick counter wraps after 49.7 days.
inline constexpr double kMaxScreenshotAt_s = 4.0e6;

struct stLABORA_OPTIONS {
    const stLABORA_PLATFORM* platform = &kLaboraPlatforms[1];  // fjord
    bool simulate = false;
    std::string root;  // "" = InstallRoot()
    double speed = 1.0;
    uint32_t lineTimeout_s = 3600;
    std::string optionLibrary;  // "" = the option library built beside labora
    std::string command;  // "run", "console", "plot"; with --gui "" or "run"
    std::string sequenceFile;  // for "run"
    bool gui = false;
    std::vector<std::string> plotFiles;  // "plot FILE", and --plot with --gui
    std::string screenshot;  // --screenshot FILE.png
    double screenshotAt_s = -1;  // --screenshot-at S: platform seconds into the run; < 0 = at its end
    std::string plotPreset;  // plot --preset NAME; "" = the one that fits the file
    std::string plotExport;  // plot --export OUT.csv or OUT.png
    std::string openMenu;  // --open "MENU,PATH"
    bool listMenus = false;  // --menus: the option's menu items after Install, then UnInstall
    bool emulate = false;  // canbusd, rbm-emu and rbx200-emu for this run
    std::string model;  // --model FILE for the emulators; "" = the sample model in examples/
    bool verbose = false;  // the offscreen platform's warnings too
    bool help = false;
    bool version = false;
    std::string exportFile;  // "export FILE"
    std::string exportFormat;  // "json" or "csv"
    bool exportSi = false;
    std::string exportOutput;  // -o OUT; "" = standard output
};

// False with `error` set for a malformed command line.
bool ParseLaboraArgs(const std::vector<std::string>& args, stLABORA_OPTIONS* options, std::string* error);
const char* LaboraUsage();
// The project's version number ("2.0.0"), the packages' too.
const char* LaboraVersion();
// What a malformed command line prints: the reason, then where the usage is.
std::string UsageError(const std::string& reason);
// True for the commands that open windows: --gui and plot (not plot --export).
bool NeedsDisplay(const stLABORA_OPTIONS& options);
// plot --export OUT.png (any letter case); OUT.csv otherwise.
bool PlotExportIsPng(const stLABORA_OPTIONS& options);
// What --speed N does to the platform's clock, as one sentence: "... runs 50 times faster than
// real time", "... runs 2 times slower than real time (speed 0.5)".
std::string SpeedNotice(double speed);
// Empty when the install tree holds an option library; otherwise a sentence naming where labora
// looked for one to install and how to name one.
std::string MissingOptionLibrary(const stINSTALL_PATHS& paths, const stLAYOUT_SOURCES& sources);
