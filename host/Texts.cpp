/*
 * Wording for failures and number parsing; RegistrationFailure starts from the HRESULT, then
 * examines the registry file's path for a cause it can name.
 */
#include "host/Texts.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/Registry.h"
#include "platform/Strings.h"

std::string HresultHex(plat::HRESULT hr) { return plat::Format("0x%08X", static_cast<unsigned>(hr)); }

std::optional<double> ParseFiniteNumber(const std::string& word) {
    // Without this, "" would give 0: strtod stops at once on the terminator, which the test below
    // takes for a fully read word.
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    // Overflow is refused too: "1e999" becomes infinity.
    if (*end || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string RegistrationFailure(const std::string& library, plat::HRESULT hr) {
    std::string text = "cannot register the option library " + library + " (DllRegisterServer " + HresultHex(hr) + ")";
    namespace fs = std::filesystem;
    const std::string file = plat::RegistryStore::User().FilePath();
    std::error_code ec;
    // The first folder on the way to the registry file that is something else.
    for (fs::path p = fs::path(file).parent_path(); p.has_relative_path(); p = p.parent_path()) {
        // Missing folders are passed over, so with /a/f a file, /a/f/x/reg is traced from /a/f/x
        // up to /a/f. With `ec`, a failed lookup doesn't throw.
        if (!fs::exists(p, ec) || fs::is_directory(p, ec)) continue;
        text += ": its registry entries go to " + file + ", but " + p.string() + " is a file, not a folder";
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        if (xdg && p == fs::path(xdg)) text += " (XDG_CONFIG_HOME names the folder for per-user settings)";
        return text;
    }
    // Other results keep only their code.
    if (hr == plat::SELFREG_E_TYPELIB || hr == plat::SELFREG_E_CLASS)
        text += ": its registry entries cannot be written to " + file;
    return text;
}
