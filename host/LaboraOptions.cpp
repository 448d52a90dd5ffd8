/*
 * Turns the words after `labora` into a filled options struct or a single reason for refusal, and
 * supplies the texts shown around that: usage, version, speed notice and missing-library message.
 * Parsing has two stages: a loop takes the words one by one and checks each value by itself, then
 * a chain of tests checks which options and commands may stand together. The struct's defaults
 * double as "not given" marks, such as an empty string or a negative time, and the second stage
 * and the small query functions rely on them. Those queries therefore expect a struct that has
 * been through a successful parse.
 */
#include "host/LaboraOptions.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "datafile/PlotSeries.h"
#include "host/Texts.h"
#include "platform/Strings.h"

// The adjacent literals join into one string. Limits and defaults such as 100000 and 3600 are
// typed into the text, not taken from kMaxSpeed or the struct, so a change there must be made here
// by hand too.
const char* LaboraUsage() {
    return "usage: labora [options] run FILE.seq\n"
           "       labora [options] console\n"
           "       labora [options] --gui [run FILE.seq]\n"
           "       labora plot FILE [--preset NAME] [--export OUT.csv | OUT.png]\n"
           "       labora export FILE [--json | --csv] [--si] [-o OUT]\n"
           "Presents itself as the host application of a platform, loads the option \"Resistra\",\n"
           "calls Install, runs the command and calls UnInstall.\n"
           "  run FILE.seq   runs a sequence file: one command line per line, mnemonic first;\n"
           "                 blank lines and lines starting with ; or # are skipped\n"
           "                 a VDPDF path without a folder, or a relative one, is taken as one in the\n"
           "                 data folder DIR/Hd<Platform>/Data\n"
           "  console        calls the option's methods line by line from standard input (try: help)\n"
           "  plot FILE      shows the plot of a data, raw or IV raw file (the option is not loaded)\n"
           "                 --preset resistivity|hall|density|mobility|temperature|field: what a data\n"
           "                 file's plot shows (default: what fits its rows); --export OUT.csv or\n"
           "                 OUT.png writes the shown series or the picture, without a window\n"
           "  export FILE    writes a UTF-8 copy of a data, raw or IV raw file as JSON (default) or CSV,\n"
           "                 with its header, columns and units, to OUT or standard output; --si gives\n"
           "                 the CGS result columns in SI (see docs/export.md)\n"
           "options:\n"
           "  --platform taiga|fjord|steppe|tundra   the platform to present (default fjord)\n"
           "  --simulate             Install with bSimulating 1 (simulated hardware)\n"
           "  --root DIR             install root (default $RESISTRA_ROOT, else ~/Resistra); the host runs\n"
           "                         from DIR/Hd<Platform>/Labora, the option from DIR/Hd<Platform>/Resistra\n"
           "  --speed N              run the platform's clock N times faster than real time (up to 100000)\n"
           "  --emulate              starts canbusd, rbm-emu and rbx200-emu for this run and points the\n"
           "                         option at them (NODELINK_BUS and a settings overlay named by\n"
           "                         RESISTRA_SETTINGS_OVERLAY; Resistra.ini is not changed); Install\n"
           "                         without bSimulating; the emulators follow --speed\n"
           "  --model FILE           with --emulate: the sample model (default examples/sample-model.txt)\n"
           "  --line-timeout S       clock seconds a sequence line may keep the hold-off (default 3600)\n"
           "  --option-library FILE  install FILE as the option library instead of the one built with labora\n"
           "  --gui                  the main window: the option's menus, the sequence list (run FILE.seq\n"
           "                         loads the file and runs it), the error log, the status line, plots\n"
           "  --plot FILE            with --gui: opens the plot of a data file\n"
           "  --screenshot FILE.png  with --gui or plot: saves a picture of the windows once the option\n"
           "                         is installed (and a run has ended), then ends\n"
           "  --screenshot-at S      with --screenshot and run FILE.seq: saves the picture S seconds of\n"
           "                         platform time into the run, while it measures; the run goes on to its\n"
           "                         end, then labora ends (a run that ends sooner is pictured at its end,\n"
           "                         with a warning)\n"
           "  --open \"MENU,PATH\"     with --screenshot: first picks that menu item (\"&View,Resistra Log\")\n"
           "                         through the menu and saves the window it opens\n"
           "  --menus                with --gui: prints the option's menu items after Install, one a\n"
           "                         line (its path, then enabled or disabled), then uninstalls and ends\n"
           "  --verbose              with --gui or plot: also Qt's warnings of the offscreen platform\n"
           "  --help                 this text\n"
           "  --version              the version number\n"
           "exit status: 0 done, 1 a line was rejected, did not finish or an error was logged, or the\n"
           "option could not be installed; 2 a bad command line; 130 interrupted\n";
}

#ifndef RESISTRA_VERSION
#error "RESISTRA_VERSION must be defined by the build"
#endif
const char* LaboraVersion() { return RESISTRA_VERSION; }

// The reason comes without a final newline, since one is added here before the pointer to --help.
std::string UsageError(const std::string& reason) { return "labora: " + reason + "\nsee labora --help\n"; }

bool NeedsDisplay(const stLABORA_OPTIONS& options) {
    return options.gui || (options.command == "plot" && options.plotExport.empty());
}

namespace {
// The last four characters in lower case: ".csv", ".png".
std::string Extension(const std::string& path) {
    // A name shorter than four characters gives an empty string, which matches no extension;
    // "plot.PNG" gives ".png".
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    // Only the ASCII letters A to Z are changed, whatever the locale, so bytes of UTF-8 names pass
    // through untouched.
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext;
}
}  // namespace

// An empty plotExport gives false as well, so false means CSV only when an export was asked for;
// the parser has by then refused endings other than .csv and .png.
bool PlotExportIsPng(const stLABORA_OPTIONS& options) { return Extension(options.plotExport) == ".png"; }

// `o` should arrive with its default values, because options that are absent are left alone. On
// false it may be partly filled and should not be used; `error` is written only on failure.
bool ParseLaboraArgs(const std::vector<std::string>& args, stLABORA_OPTIONS* o, std::string* error) {
    // Words that are not options collect here in order, wherever they stand, so "run a.seq --gui"
    // and "--gui run a.seq" parse alike.
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::string value;
        bool hasValue = false;
        if (arg.rfind("--", 0) == 0) {
            // The split is at the first '=', so a value may contain more of them: "--root=/a=b"
            // gives "/a=b". Short options are not split, and "-o=x" ends as an unknown option.
            if (size_t eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                hasValue = true;
            }
        }
        // Fetches the option's value, from behind the '=' if there was one, else from the next
        // word, moving `i` on so that the loop does not read that word again. The next word is
        // taken even when it starts with a dash: "--root --gui" sets the root to "--gui". An empty
        // value after '=' counts as given.
        auto take = [&](const char* name) -> bool {
            if (hasValue) return true;
            if (i + 1 >= args.size()) {
                *error = std::string(name) + " needs a value";
                return false;
            }
            value = args[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            o->help = true;
        } else if (arg == "--version") {
            o->version = true;
        } else if (arg == "--verbose") {
            o->verbose = true;
        } else if (arg == "--simulate") {
            o->simulate = true;
        } else if (arg == "--platform") {
            if (!take("--platform")) return false;
            o->platform = FindPlatform(value);
            if (!o->platform) {
                *error = "unknown platform " + value + " (taiga, fjord, steppe or tundra)";
                return false;
            }
        } else if (arg == "--root") {
            if (!take("--root")) return false;
            // An empty root in the struct stands for the default install root, so an explicit
            // empty value is refused instead of quietly meaning the default.
            if (value.empty()) {
                *error = "--root needs a folder";
                return false;
            }
            o->root = value;
        } else if (arg == "--speed") {
            if (!take("--speed")) return false;
            std::optional<double> speed = ParseFiniteNumber(value);
            // Zero has to be refused because the speed is used as a divisor, in SpeedNotice for
            // one. Fractions such as 0.5 are allowed and slow the clock down.
            if (!speed || *speed <= 0.0) {
                *error = "--speed needs a positive number";
                return false;
            }
            // The limit itself is accepted. The message works out what a 3600 s time-out would
            // shrink to in milliseconds: speed 200000 gives 3600000 / 200000 = 18 ms.
            if (*speed > kMaxSpeed) {
                *error = plat::Format(
                    "--speed %g is faster than labora can keep the platform's time (a 3600 s line time-out would "
                    "last %.3g ms); the highest speed it holds is %g",
                    *speed, 3600e3 / *speed, kMaxSpeed);
                return false;
            }
            o->speed = *speed;
        } else if (arg == "--line-timeout") {
            if (!take("--line-timeout")) return false;
            std::optional<double> s = ParseFiniteNumber(value);
            if (!s || *s <= 0.0 || *s > 4.0e6) {
                *error = "--line-timeout needs a number of seconds (up to 4000000)";
                return false;
            }
            // Rounding up keeps a small positive time from becoming zero: 0.2 gives 1, and 90.5
            // gives 91.
            o->lineTimeout_s = static_cast<uint32_t>(std::ceil(*s));
        } else if (arg == "--emulate") {
            o->emulate = true;
        } else if (arg == "--model") {
            if (!take("--model")) return false;
            o->model = value;
        } else if (arg == "--json" || arg == "--csv") {
            // substr(2) drops the two dashes, leaving "json" or "csv". Giving the same format
            // twice is accepted; only a different second one is refused.
            if (!o->exportFormat.empty() && o->exportFormat != arg.substr(2)) {
                *error = "--json and --csv exclude each other";
                return false;
            }
            o->exportFormat = arg.substr(2);
        } else if (arg == "--si") {
            o->exportSi = true;
        } else if (arg == "-o") {
            if (!take("-o")) return false;
            o->exportOutput = value;
        } else if (arg == "--gui") {
            o->gui = true;
        } else if (arg == "--plot") {
            if (!take("--plot")) return false;
            // Each --plot adds a file, unlike the options that hold one value, where the last one
            // given wins.
            o->plotFiles.push_back(value);
        } else if (arg == "--screenshot") {
            if (!take("--screenshot")) return false;
            o->screenshot = value;
        } else if (arg == "--screenshot-at") {
            if (!take("--screenshot-at")) return false;
            std::optional<double> s = ParseFiniteNumber(value);
            // Zero is a valid time, since the field uses negative values to mean that the option
            // was not given.
            if (!s || *s < 0.0 || *s > kMaxScreenshotAt_s) {
                *error = plat::Format("--screenshot-at needs a number of seconds from 0 to %.0f", kMaxScreenshotAt_s);
                return false;
            }
            o->screenshotAt_s = *s;
        } else if (arg == "--preset") {
            if (!take("--preset")) return false;
            if (!datafile::FindPlotPreset(value)) {
                *error = "unknown preset " + value + " (" + datafile::PlotPresetList() + ")";
                return false;
            }
            o->plotPreset = value;
        } else if (arg == "--export") {
            if (!take("--export")) return false;
            // The ending decides later what is written, so a name with another ending is refused
            // before any work starts.
            if (Extension(value) != ".csv" && Extension(value) != ".png") {
                *error = "--export needs a file name ending in .csv or .png";
                return false;
            }
            o->plotExport = value;
        } else if (arg == "--open") {
            if (!take("--open")) return false;
            o->openMenu = value;
        } else if (arg == "--menus") {
            o->listMenus = true;
        } else if (arg == "--option-library") {
            if (!take("--option-library")) return false;
            // A lone "-" is not treated as an option and goes on to the positional words.
            o->optionLibrary = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            *error = "unknown option " + arg;
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    // Help and version skip the checks of combinations and need no command, so the caller must
    // test these two flags before it uses `command`. A bad option anywhere in the line has already
    // failed in the loop, even after --help.
    if (o->help || o->version) return true;
    if (!o->openMenu.empty() && o->screenshot.empty()) {
        *error = "--open needs --screenshot";
        return false;
    }
    if (o->screenshotAt_s >= 0.0) {
        // The picture is timed from the start of a run: without one there is nothing to time.
        const char* missing = o->screenshot.empty()                                     ? "--screenshot FILE.png"
                              : !o->gui || positional.empty() || positional[0] != "run" ? "--gui ... run FILE.seq"
                                                                                        : nullptr;
        // `missing` names the first thing lacking, the screenshot before the run. Only the command
        // word is looked at here; whether run has its file is tested further down.
        if (missing) {
            *error = std::string("--screenshot-at needs ") + missing;
            return false;
        }
        if (!o->openMenu.empty()) {
            *error = "--open and --screenshot-at exclude each other";
            return false;
        }
    }
    if (o->listMenus && (!o->gui || !o->screenshot.empty() || !positional.empty())) {
        *error = o->gui ? "--menus takes no --screenshot and no command" : "--menus needs --gui";
        return false;
    }
    if (o->emulate && (o->simulate || o->gui)) {
        *error = o->simulate ? "--emulate runs without --simulate" : "--emulate is for run and console";
        return false;
    }
    if (!o->model.empty() && !o->emulate) {
        *error = "--model needs --emulate";
        return false;
    }
    // This has to stand before the early return for a bare --gui, which would otherwise skip the
    // similar test near the end.
    if (o->gui && (!o->plotPreset.empty() || !o->plotExport.empty())) {
        *error = "--preset and --export go with plot";
        return false;
    }
    // With --gui a command is optional; `command` stays empty and the window opens with no
    // sequence to run.
    if (o->gui && positional.empty()) return true;
    // Tested before the plot command assigns plotFiles, which would otherwise silently replace the
    // files named with --plot.
    if (!o->gui && !o->plotFiles.empty()) {
        *error = "--plot needs --gui (or: labora plot FILE)";
        return false;
    }
    if (positional.empty()) {
        *error = "no command (run FILE.seq, console, plot FILE, export FILE or --gui)";
        return false;
    }
    o->command = positional[0];
    // Only run is valid both with and without --gui. The other commands require its absence, so
    // with --gui they fall to the last branch and its message. The sizes tested include the
    // command word itself: 2 means the command and one file.
    if (o->command == "run") {
        if (positional.size() != 2) {
            *error = "run needs one sequence file";
            return false;
        }
        o->sequenceFile = positional[1];
    } else if (o->command == "plot" && !o->gui) {
        if (positional.size() != 2) {
            *error = "plot needs one data file";
            return false;
        }
        o->plotFiles = {positional[1]};
    } else if (o->command == "export" && !o->gui) {
        if (positional.size() != 2) {
            *error = "export needs exactly one FILE";
            return false;
        }
        o->exportFile = positional[1];
        // The default is filled in only for export, so for other commands a format that is not
        // empty was typed by the user, which the next test relies on.
        if (o->exportFormat.empty()) o->exportFormat = "json";
    } else if (o->command == "console" && !o->gui) {
        if (positional.size() != 1) {
            *error = "console takes no arguments";
            return false;
        }
    } else {
        *error = o->gui ? "with --gui the command is run FILE.seq or none" : "unknown command " + o->command;
        return false;
    }
    if (o->command != "export" && (!o->exportFormat.empty() || o->exportSi || !o->exportOutput.empty())) {
        *error = "--json, --csv, --si and -o go with export";
        return false;
    }
    if ((!o->plotPreset.empty() || !o->plotExport.empty()) && (o->gui || o->command != "plot")) {
        *error = "--preset and --export go with plot";
        return false;
    }
    if (!o->plotExport.empty() && !o->screenshot.empty()) {
        *error = "--export and --screenshot exclude each other";
        return false;
    }
    // Reached without --gui only by a named command, and of those only plot opens a window to
    // picture.
    if (!o->screenshot.empty() && !o->gui && o->command != "plot") {
        *error = "--screenshot needs --gui or plot";
        return false;
    }
    return true;
}

std::string SpeedNotice(double speed) {
    if (speed >= 1.0) return plat::Format("the simulated platform runs %g times faster than real time", speed);
    return plat::Format("the simulated platform runs %g times slower than real time (speed %g)", 1.0 / speed, speed);
}

std::string MissingOptionLibrary(const stINSTALL_PATHS& paths, const stLAYOUT_SOURCES& sources) {
    std::error_code ec;
    // With an error code passed in, exists does not throw; a path that cannot be examined counts
    // as having no library.
    if (std::filesystem::exists(paths.optionLibrary, ec)) return {};
    std::string text = "no option library to install: ";
    // The most specific place comes first: a library file that was named, then the folder searched
    // together with the install tree, then the tree alone.
    if (!sources.optionLibrary.empty())
        text += "there is none at " + sources.optionLibrary;
    else if (!sources.libraryDir.empty())
        text += "labora looked for " + std::string(kSystemLibraries[0]) + " in " + sources.libraryDir +
                " (the lib folder beside its own), and the install tree has none at " + paths.optionLibrary;
    else
        text += "the install tree has none at " + paths.optionLibrary;
    return text + "; name one with --option-library FILE";
}
