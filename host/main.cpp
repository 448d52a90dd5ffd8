// labora: the host application stand-in. It lays out the platform's install tree, runs itself from
// the tree as the platform's executable (the option derives its folders from the host's program
// path and finds the host by its process name), publishes its automation object, creates and
// installs the option, runs a sequence or the console, and uninstalls the option.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/Console.h"
#include "host/Emulation.h"
#include "host/Export.h"
#include "host/GuiPlugin.h"
#include "host/InstallLayout.h"
#include "host/Interrupt.h"
#include "host/LaboraOptions.h"
#include "host/LaboraSession.h"
#include "host/PlotExport.h"
#include "host/SequenceFile.h"
#include "host/SequenceRunner.h"
#include "interfaces/InstallTree.h"
#include "platform/Clock.h"
#include "platform/Display.h"
#include "platform/Files.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kReexecVariable = "LABORA_REEXEC";
// The descriptor of the tree's lock, held across the exec from the tree.
constexpr const char* kTreeLockVariable = "LABORA_TREE_LOCK_FD";
// The folder of the emulators (beside the labora that was started), kept across the exec.
constexpr const char* kEmulatorDirVariable = "LABORA_EMULATOR_DIR";

std::string Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

// The sample model of an installed labora (share/resistra/examples beside its bin/), else the source tree's.
std::string DefaultModel(const std::string& binDir) {
    std::error_code ec;
    fs::path installed = fs::path(binDir) / ".." / "share" / "resistra" / "examples" / "sample-model.txt";
    if (!binDir.empty() && fs::is_regular_file(installed, ec)) return installed.lexically_normal().string();
    return LABORA_DEFAULT_MODEL;
}

std::string LibraryFolder(const fs::path& binDir) {
    std::error_code ec;
    const std::string built = (binDir / ".." / "lib").lexically_normal().string();
    const std::string installed = (binDir / ".." / LABORA_INSTALLED_LIBDIR).lexically_normal().string();
    if (!fs::exists(fs::path(built) / kOptionLibraryFile, ec) &&
        fs::exists(fs::path(installed) / kOptionLibraryFile, ec))
        return installed;
    return built;
}

int RunFromTree(const std::string& executable, int argc, char** argv) {
    if (std::getenv(kReexecVariable)) {
        std::cerr << "labora: started as " << executable << " but runs as " << plat::OwnExecutablePath() << "\n";
        return 1;
    }
    ::setenv(kReexecVariable, "1", 1);
    std::vector<char*> args(argv, argv + argc);
    args[0] = const_cast<char*>(executable.c_str());
    args.push_back(nullptr);
    ::execv(executable.c_str(), args.data());
    std::cerr << "labora: cannot run " << executable << ": " << std::strerror(errno) << "\n";
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that only the watcher takes Ctrl-C.
    CSignalWatcher::BlockSignals();
    // Output into a closed pipe (labora run x.seq | head) must not end the process before UnInstall.
    ::signal(SIGPIPE, SIG_IGN);
    // Over a file-size limit a write then fails with EFBIG and is handled like a full disk,
    // instead of the signal ending the host mid-line without UnInstall. The option runs in this
    // process and relies on it.
    ::signal(SIGXFSZ, SIG_IGN);

    stLABORA_OPTIONS options;
    std::string error;
    if (!ParseLaboraArgs(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::cerr << UsageError(error);
        return 2;
    }
    if (options.help) {
        std::cout << LaboraUsage();
        return 0;
    }
    if (options.version) {
        std::cout << "labora " << LaboraVersion() << "\n";
        return 0;
    }
    // An export reads files only: no install tree, no option.
    if (options.command == "export") {
        stEXPORT_OPTIONS exportOptions;
        exportOptions.csv = options.exportFormat == "csv";
        exportOptions.si = options.exportSi;
        std::string problem;
        int code = RunExport(options.exportFile, options.exportOutput, exportOptions, &problem);
        if (code != 0) std::cerr << "labora: " << problem << "\n";
        return code;
    }
    // The shown series of a plot are plain text: no window, no toolkit.
    if (options.command == "plot" && !options.plotExport.empty() && !PlotExportIsPng(options)) {
        std::string problem;
        const int code = RunPlotExport(options.plotFiles.front(), options.plotPreset, options.plotExport, &problem);
        if (code != 0) std::cerr << "labora: " << problem << "\n";
        return code;
    }
    // A picture for a file is drawn off screen, whatever display there is.
    if (options.command == "plot" && PlotExportIsPng(options)) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The windows come from their plugin, loaded for these commands alone.
    stGUI_PLUGIN windows;
    if (NeedsDisplay(options) || options.command == "plot") {
        windows = LoadGuiPlugin();
        if (!windows.problem.empty()) {
            std::cerr << GuiPluginMissingMessage(options.gui ? "--gui" : options.command, windows.problem);
            return 2;
        }
    }
    // Before anything is laid out: without a display Qt would abort at the first window.
    if (NeedsDisplay(options) && !plat::QtDisplayAvailable()) {
        std::cerr << plat::NoDisplayMessage("labora") << "\n";
        return 2;
    }
    // A plot needs no install tree and no option.
    if (options.command == "plot") return windows.plot(argc, argv, &options);

    std::string root = options.root.empty() ? InstallRoot() : options.root;
    root = InstallRootFrom(fs::absolute(root).lexically_normal().c_str());
    // The option's fixed-folder fallbacks use the same root.
    ::setenv(kInstallRootVariable, root.c_str(), 1);

    stINSTALL_PATHS paths = InstallPaths(root, *options.platform);
    // Every command installs the option, so every one holds the tree from before its layout to its
    // end; a command that only reads files (a plot) would not take it.
    CTreeLock treeLock;
    const char* heldFd = std::getenv(kTreeLockVariable);
    const bool adopted = heldFd && treeLock.Adopt(paths.base, std::atoi(heldFd));
    ::unsetenv(kTreeLockVariable);
    if (!adopted) {
        switch (treeLock.Acquire(paths.base)) {
            case TreeLockResult::Held: break;
            case TreeLockResult::InUse:
                std::cerr << "labora: " << TreeInUseMessage(paths.base, treeLock.HolderPid()) << "\n";
                return 1;
            case TreeLockResult::Failed: std::cerr << "labora: " << treeLock.Problem() << "\n"; return 1;
        }
    }
    std::string self = plat::OwnExecutablePath();
    stLAYOUT_SOURCES sources;
    sources.program = self;
    // The option and its helper libraries: the build's lib/ beside bin/, or the package's library
    // folder of an installed labora.
    sources.libraryDir = LibraryFolder(fs::path(self).parent_path());
    if (!options.optionLibrary.empty()) sources.optionLibrary = fs::absolute(options.optionLibrary).string();
    stLAYOUT_RESULT layout = EnsureInstallTree(paths, sources);
    for (const std::string& problem : layout.problems) std::cerr << "labora: " << problem << "\n";
    if (!layout.ok) return 1;
    if (std::string missing = MissingOptionLibrary(paths, sources); !missing.empty()) {
        std::cerr << "labora: " << missing << "\n";
        return 1;
    }

    if (!std::getenv(kEmulatorDirVariable))
        ::setenv(kEmulatorDirVariable, fs::path(self).parent_path().string().c_str(), 1);
    if (Canonical(self) != Canonical(paths.executable)) {
        ::setenv(kTreeLockVariable, std::to_string(treeLock.KeepAcrossExec()).c_str(), 1);
        return RunFromTree(paths.executable, argc, argv);
    }
    ::unsetenv(kReexecVariable);

    if (options.speed != 1.0) {
        plat::SetClock(std::make_shared<plat::ScaledClock>(options.speed));
        std::cerr << "labora: " << SpeedNotice(options.speed) << "\n";
    }

    // Checked before the window opens too: a run of a file that is not there is a bad command line.
    std::vector<stSEQ_LINE> lines;
    if (options.command == "run") {
        stSEQ_FILE read = ReadSequenceFile(options.sequenceFile);
        switch (read.result) {
            case SeqFileResult::Read: break;
            case SeqFileResult::Missing: std::cerr << "labora: no file " << options.sequenceFile << "\n"; return 2;
            case SeqFileResult::NotAFile:
                std::cerr << "labora: " << options.sequenceFile << " is a folder, not a sequence file\n";
                return 2;
            case SeqFileResult::NotRegular:
                std::cerr << "labora: " << options.sequenceFile << " is not a regular file, not a sequence file\n";
                return 2;
            case SeqFileResult::LineTooLong:
                std::cerr << "labora: " << options.sequenceFile << " line " << read.longLine << " is longer than "
                          << plat::kMaxLineBytes << " bytes, not a sequence file\n";
                return 2;
            case SeqFileResult::Unreadable:
                std::cerr << "labora: cannot read " << options.sequenceFile << "\n";
                return 2;
        }
        // The window's list shows them when it loads the file.
        if (!options.gui)
            for (const std::string& warning : read.warnings)
                std::cerr << "labora: " << options.sequenceFile << " " << warning << "\n";
        lines = std::move(read.lines);
    }

    if (options.gui) {
        stGUI_RUN gui;
        gui.session.platform = options.platform;
        gui.session.optionLibrary = paths.optionLibrary;
        gui.session.simulate = options.simulate;
        gui.dataDir = paths.dataDir;
        gui.logFile = paths.logFile;
        return windows.host(argc, argv, &options, &gui);
    }

    CInterrupt interrupt;
    CSignalWatcher watcher(interrupt);

    stEMULATION_CONFIG emulated;
    if (const char* dir = std::getenv(kEmulatorDirVariable)) emulated.binDir = dir;
    emulated.model = fs::absolute(options.model.empty() ? DefaultModel(emulated.binDir) : options.model).string();
    emulated.speed = options.speed;
    CEmulation emulation(emulated);
    if (options.emulate && !emulation.Start(std::cerr)) return 1;

    stSESSION_CONFIG config;
    config.platform = options.platform;
    config.optionLibrary = paths.optionLibrary;
    config.simulate = options.simulate;
    int code = 0;
    {
        CLaboraSession session(config);
        // The publishing ends before the session's host and its model go.
        struct stUNPUBLISH {
            CEmulation& emulation;
            ~stUNPUBLISH() { emulation.Unpublish(); }
        } unpublish{emulation};
        if (options.emulate) emulation.Publish(session.Host().Model());
        if (!session.Start(std::cerr)) {
            session.Stop();
            return 1;
        }
        bool installed = session.InstallResult() == 0;
        if (!installed) std::cerr << InstallFailedHint(options.simulate, paths.logFile);
        if (options.command == "run") {
            if (!installed) {
                code = 1;
            } else {
                stRUN_OPTIONS run;
                run.lineTimeout_ms = options.lineTimeout_s * 1000u;
                run.terminal = ::isatty(1) != 0;
                run.columns = [] { return TerminalColumns(1); };
                run.dataDir = paths.dataDir;
                run.logFile = paths.logFile;
                CSequenceRunner runner(session.Option(), session.Host(), interrupt.Event(), std::cout, run);
                code = runner.Run(lines);
            }
        } else {
            CConsole console(session.Option(), session.Host(), interrupt.Event(), std::cout);
            CLineReader reader(0, &interrupt);
            bool prompt = ::isatty(0) && ::isatty(1);
            std::string line;
            for (;;) {
                if (prompt) std::cout << "> " << std::flush;
                if (!reader.Next(line) || !console.Execute(line)) break;
            }
            if (prompt) std::cout << "\n";
            code = interrupt.Triggered() ? 130 : installed ? 0 : 1;
        }
        session.Stop();
    }
    // Readings from an emulator that is gone are failures, not results: the run says which ended.
    for (const std::string& ended : emulation.EndedEmulators()) {
        std::cerr << "labora: emulator " << ended << " during the run\n";
        if (code == 0) code = 1;
    }
    if (interrupt.Triggered() && code == 0) code = 130;
    return code;
}
