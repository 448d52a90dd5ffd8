#include "host/LaboraSession.h"

#include <filesystem>

#include "host/Texts.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Strings.h"

using plat::Variant;

std::string InstallFailedHint(bool simulated, const std::string& logFile) {
    std::string hint = "labora: the option is not installed; its log is " + logFile + "\n";
    if (!simulated)
        hint += "labora: without real hardware, run with --simulate to install the option with simulated hardware\n";
    return hint;
}

namespace {

// Registration writes this library's path in the per-user registry and creation reads it back: a
// host on another tree registering in between would have this host load that tree's library. So
// hosts take turns with the pair, through a lock beside the registry file (not the registry's own
// lock, which registration takes itself). Without the lock (a folder that cannot be written)
// registration fails on its own.
plat::FileLock RegistrationTurn(const std::string& registryFile) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(registryFile).parent_path(), ec);
    return plat::FileLock(registryFile + ".creation.lock", true, true);
}

}  // namespace

CLaboraSession::CLaboraSession(stSESSION_CONFIG config) : m_config(std::move(config)) {
    m_host = CLaboraHost::Create(*m_config.platform);
}

CLaboraSession::~CLaboraSession() { Stop(); }

bool CLaboraSession::Start(std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::exists(m_config.optionLibrary, ec)) {
        err << "labora: no option library at " << m_config.optionLibrary << "\n";
        return false;
    }
    // The library stays loaded: the option it serves lives until the end of the session, and the
    // automation layer loads the same file again by its registered path.
    plat::LibraryHandle lib = plat::LoadLibrary(m_config.optionLibrary);
    if (!lib) {
        err << "labora: cannot load " << m_config.optionLibrary << ": " << plat::LastLibraryError() << "\n";
        return false;
    }
    auto registerServer = reinterpret_cast<plat::DllRegisterServerFn>(plat::GetProcAddress(lib, "DllRegisterServer"));
    if (!registerServer) {
        err << "labora: " << m_config.optionLibrary << " has no DllRegisterServer\n";
        return false;
    }
    CheckRegistry(err);
    plat::ComPtr<plat::IDispatch> option;
    {
        const plat::FileLock turn = RegistrationTurn(plat::RegistryStore::User().FilePath());
        plat::HRESULT hr = registerServer();
        if (plat::Failed(hr)) {
            err << "labora: " << RegistrationFailure(m_config.optionLibrary, hr) << "\n";
            return false;
        }

        // The option binds to the host by the platform's identifier inside Install, so the host's
        // object is published before the option exists.
        hr = plat::RegisterActiveObject(m_host.get(), m_config.platform->progId, &m_cookie);
        if (plat::Failed(hr)) {
            err << "labora: cannot publish " << m_config.platform->progId << ": " << HresultHex(hr) << "\n";
            return false;
        }
        m_published = true;

        hr = plat::CreateObject("Resistra", option.Put());
        if (plat::Failed(hr) || !option) {
            err << "labora: cannot create the option \"Resistra\": " << HresultHex(hr) << "\n";
            return false;
        }
    }
    m_option.Reset(option);

    Variant result;
    const plat::HRESULT hr = m_option.Call(
        "Install",
        {Variant::Int(m_config.optHandle), Variant::Int(m_config.mainWnd), Variant::Int(m_config.simulate ? 1 : 0)},
        &result);
    int32_t value = -1;
    if (plat::Failed(hr) || !result.ToInt(value)) {
        err << "labora: Install failed: " << HresultHex(hr) << "\n";
        m_installResult = -1;
        return true;
    }
    m_installResult = value;
    if (value != 0) err << plat::Format("labora: Install returned %d\n", value);
    return true;
}

// The option registers itself in the per-user registry, which other programs share: a file that
// does not parse is repaired first (its damaged copy kept beside it), and the host's error log and
// `err` say what was found.
void CLaboraSession::CheckRegistry(std::ostream& err) {
    const std::string file = plat::RegistryStore::User().FilePath();
    plat::stREGISTRY_CHECK check = plat::RegistryStore(file, [](const std::string&) {}).Check();
    if (check.state == plat::RegistryState::Intact) return;
    err << "labora: " << check.message << "\n";
    const int level = check.state == plat::RegistryState::Repaired ? 1 : 2;
    plat::DispatchCaller host{plat::ComPtr<plat::IDispatch>(m_host.get())};
    host.Call("LogError", {Variant::Int(m_config.optHandle), Variant::Int(level), Variant::Text("labora registry"),
                           Variant::Text(check.message), Variant::Int(0)});
}

int CLaboraSession::Stop() {
    int result = -1;
    if (m_option.IsBound()) {
        Variant r;
        int32_t value = -1;
        if (plat::Succeeded(m_option.Call("UnInstall", {}, &r)) && r.ToInt(value)) result = value;
        m_option.Reset();
    }
    if (m_published) {
        plat::RevokeActiveObject(m_cookie);
        m_published = false;
    }
    return result;
}
