#include "platform/QtStart.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace plat {
namespace {

std::string& MadeRuntimeDir() {
    static std::string path;
    return path;
}

void RemoveMadeRuntimeDir() {
    std::error_code ec;
    if (!MadeRuntimeDir().empty()) std::filesystem::remove_all(MadeRuntimeDir(), ec);
}

QtMessageHandler g_previous = nullptr;

void FilterOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (g_previous)
        g_previous(type, context, message);
    else {
        const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
        std::fprintf(stderr, "%s\n", text.constData());
    }
}

}  // namespace

void UseOffscreenWithoutDisplay() {
    if (!QtDisplayAvailable()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

void EnsureRuntimeDir() {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) {
        struct stat st {};
        // Qt accepts only a folder of the user's own with no access for others.
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0) return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "resistra-runtime-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;  // Qt then makes its own and says so
    MadeRuntimeDir() = pattern;
    std::atexit(RemoveMadeRuntimeDir);
    ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
}

void QuietOffscreenWarnings(bool verbose) {
    if (verbose) return;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform).rfind("offscreen", 0) != 0) return;
    g_previous = qInstallMessageHandler(FilterOffscreen);
}

void PrepareQtProgram(bool verbose) {
    EnsureRuntimeDir();
    QuietOffscreenWarnings(verbose);
}

void KeepNumbersInCLocale() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace plat
