#include "host/Emulation.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/PlatformModel.h"
#include "interfaces/SettingsOverlay.h"
#include "platform/Clock.h"
#include "platform/Strings.h"

namespace fs = std::filesystem;

namespace {
// How long a starting emulator may take to print its first line: real time, the emulators' start
// does not follow the platform's clock.
constexpr auto kStartLimit = std::chrono::seconds(10);

// The emulators hand each other their state through files of the run's folder, replaced by a rename
// after every change. On a disk file system such a rename can wait a second for the disk while
// others write a lot (ext4 first writes the new file out), and meanwhile the module measures with
// the old relays or field; in memory it never waits.
std::string RunFolderBase() {
    for (const char* base : {"/dev/shm", "/tmp"})
        if (::access(base, W_OK | X_OK) == 0 && fs::is_directory(base)) return base;
    return "/tmp";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr const char* kFolderPrefix = "labora-emulate-";
constexpr const char* kOwnerFile = "owner";

// A process's start time (clock ticks after boot, field 22 of /proc/PID/stat); "" when it is gone.
// With the id it names one process even after the id is reused.
std::string StartTime(pid_t pid) {
    const std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');  // the name in parentheses may hold blanks
    if (close == std::string::npos) return std::string();
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {}
    return field;
}

// The folders of earlier runs whose labora was killed before it could remove them: a folder of
// ours whose owner file names a process that is gone. A folder without that file (a run still
// starting, or another program's) is left alone.
void RemoveStaleFolders(const fs::path& parent) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kFolderPrefix, 0) != 0 || !entry.is_directory(ec) || entry.is_symlink(ec)) continue;
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
        std::istringstream owner(ReadAll((entry.path() / kOwnerFile).string()));
        long pid = 0;
        std::string started;
        if (!(owner >> pid >> started) || pid <= 0) continue;
        if (StartTime(static_cast<pid_t>(pid)) == started) continue;
        fs::remove_all(entry.path(), ec);
    }
}
}  // namespace

bool WritePlatformFile(const std::string& path, double kelvin, double oersted, double degrees) {
    const std::string next = path + ".new";
    {
        std::ofstream out(next, std::ios::trunc);
        out << plat::Format("temperature_K %.6f\nfield_Oe %.3f\nposition_deg %.3f\n", kelvin, oersted, degrees);
        if (!out) return false;
    }
    return std::rename(next.c_str(), path.c_str()) == 0;
}

CEmulation::CEmulation(stEMULATION_CONFIG config) : m_config(std::move(config)) {}

CEmulation::~CEmulation() { Stop(); }

bool CEmulation::Spawn(const std::vector<std::string>& args, const std::string& output, std::ostream& err) {
    if (::access(args[0].c_str(), X_OK) != 0) {
        // A build of labora alone (scripts/demo.sh) has no emulators beside it.
        err << "labora: no emulator " << args[0]
            << " to start; build canbusd, rbm-emu and rbx200-emu (cmake --build build --target canbusd rbm-emu "
               "rbx200-emu)\n";
        return false;
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        err << "labora: cannot create " << output << "\n";
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its own process group, so that Ctrl-C reaches labora alone and the option ends its run
        // before the emulators go; and gone with labora however labora ends.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0) ::dup2(devnull, 0);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fd);
    if (pid < 0) {
        err << "labora: cannot start " << args[0] << "\n";
        return false;
    }
    m_children.push_back(pid);
    m_names.push_back(fs::path(args[0]).filename().string());
    return true;
}

bool CEmulation::FirstLine(const std::string& output, const std::string& marker, std::string* line, std::ostream& err) {
    const auto limit = std::chrono::steady_clock::now() + kStartLimit;
    const pid_t child = m_children.back();
    for (;;) {
        std::istringstream text(ReadAll(output));
        std::string l;
        while (std::getline(text, l)) {
            if (text.eof()) break;  // not ended by a newline yet
            if (l.find(marker) != std::string::npos) {
                *line = l;
                return true;
            }
        }
        int status = 0;
        const bool ended = ::waitpid(child, &status, WNOHANG) == child;
        if (ended) {
            m_children.pop_back();
            m_names.pop_back();
        }
        if (ended || std::chrono::steady_clock::now() > limit) {
            err << "labora: " << output << (ended ? ": the emulator ended" : ": the emulator did not start")
                << "; its output:\n"
                << ReadAll(output);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool CEmulation::Start(std::ostream& err) {
    const std::string base = RunFolderBase();
    RemoveStaleFolders(base);
    std::string pattern = base + "/" + kFolderPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        err << "labora: cannot create a folder for the emulators\n";
        return false;
    }
    m_dir = pattern;
    // Who owns the folder, so that a later run removes it if this one is killed.
    std::ofstream(m_dir + "/" + kOwnerFile) << ::getpid() << " " << StartTime(::getpid()) << "\n";
    m_platformFile = m_dir + "/platform.txt";
    const std::string relays = m_dir + "/relays.state";
    const std::string overlay = m_dir + "/settings-overlay.ini";
    const std::string speed = plat::Format("%g", m_config.speed);
    WritePlatformFile(m_platformFile, 300.0, 0.0, 0.0);
    std::string line;
    // A module that no longer answers costs every SDO request its whole time-out, which the CAN
    // library waits in real time: scaled like the host's clock, a fault costs the same clock time
    // at any speed (50 ms at least, so that a loaded machine still gets its answers in time).
    if (std::getenv(kSdoTimeoutVariable) == nullptr) {
        const double timeout_ms = std::max(50.0, 1000.0 / m_config.speed);
        ::setenv(kSdoTimeoutVariable, plat::Format("%.0f", timeout_ms).c_str(), 1);
        m_setSdoTimeout = true;
    }

    if (!Spawn({m_config.binDir + "/canbusd", "--port", "0"}, m_dir + "/canbusd.out", err) ||
        !FirstLine(m_dir + "/canbusd.out", "", &line, err)) {
        Stop();
        return false;
    }
    const std::string bus = "socketcand:127.0.0.1:" + plat::Trim(line) + ":can0";
    ::setenv("NODELINK_BUS", bus.c_str(), 1);

    if (!Spawn({m_config.binDir + "/rbx200-emu", "--state-file", relays}, m_dir + "/rbx200-emu.out", err) ||
        !FirstLine(m_dir + "/rbx200-emu.out", "/", &line, err)) {
        Stop();
        return false;
    }
    const std::string device = plat::Trim(line);

    if (!Spawn({m_config.binDir + "/rbm-emu", "--model", m_config.model, "--relays", relays, "--platform",
                m_platformFile, "--speed", speed},
               m_dir + "/rbm-emu.out", err) ||
        !FirstLine(m_dir + "/rbm-emu.out", "rbm-emu: node", &line, err)) {
        Stop();
        return false;
    }

    {
        std::ofstream out(overlay, std::ios::trunc);
        out << "; written by labora --emulate for one run\n[" << kSwitchBoxSection << "]\n"
            << kSwitchBoxPortKey << "=" << device << "\n"
            << kSwitchBoxLiveKey << "=1\n";
    }
    ::setenv(kSettingsOverlayVariable, overlay.c_str(), 1);
    err << "labora: emulated hardware: bus " << bus << ", switch box " << device << ", model " << m_config.model
        << "\n";
    return true;
}

CPlatformPublisher::CPlatformPublisher(CPlatformModel& model, std::string path) : m_model(model) {
    m_model.SetStateObserver([path](const CPlatformModel::stSTATE& s) {
        WritePlatformFile(path, s.temperature_K, s.field_Oe, s.position_deg);
    });
    m_timer = plat::GetClock().AddTimer(kPeriod_ms, [&model] { model.Advance(); });
}

CPlatformPublisher::~CPlatformPublisher() {
    plat::GetClock().RemoveTimer(m_timer);
    m_model.SetStateObserver(nullptr);
}

void CEmulation::Publish(CPlatformModel& model) {
    if (!m_publisher && !m_platformFile.empty())
        m_publisher = std::make_unique<CPlatformPublisher>(model, m_platformFile);
}

void CEmulation::Unpublish() { m_publisher.reset(); }

std::vector<std::string> CEmulation::EndedEmulators() {
    std::vector<std::string> ended;
    for (size_t i = 0; i < m_children.size();) {
        int status = 0;
        if (::waitpid(m_children[i], &status, WNOHANG) != m_children[i]) {
            ++i;
            continue;
        }
        ended.push_back(WIFSIGNALED(status) ? plat::Format("%s (pid %d) was killed by signal %d", m_names[i].c_str(),
                                                           static_cast<int>(m_children[i]), WTERMSIG(status))
                                            : plat::Format("%s (pid %d) exited with status %d", m_names[i].c_str(),
                                                           static_cast<int>(m_children[i]), WEXITSTATUS(status)));
        m_children.erase(m_children.begin() + static_cast<std::ptrdiff_t>(i));
        m_names.erase(m_names.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return ended;
}

void CEmulation::Stop() {
    Unpublish();
    for (pid_t pid : m_children) ::kill(pid, SIGTERM);
    for (pid_t pid : m_children) {
        int status = 0;
        // An emulator that ignores SIGTERM for two seconds is killed.
        bool gone = false;
        for (int i = 0; i < 400 && !gone; ++i) {
            gone = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!gone) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    m_children.clear();
    m_names.clear();
    if (!m_dir.empty()) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        m_dir.clear();
    }
    ::unsetenv(kSettingsOverlayVariable);
    if (m_setSdoTimeout) ::unsetenv(kSdoTimeoutVariable);
    m_setSdoTimeout = false;
}
