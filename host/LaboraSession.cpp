#include "host/LaboraSession.h"

#include <filesystem>

#include "host/Texts.h"
#include "platform/DynamicLibrary.h"
#include "platform/Strings.h"

using plat::Variant;

CLaboraSession::CLaboraSession(stSESSION_CONFIG config) : config_(std::move(config)) {
    host_ = CLaboraHost::Create(*config_.platform);
}

CLaboraSession::~CLaboraSession() { Stop(); }

bool CLaboraSession::Start(std::ostream& err) {
    std::error_code ec;
    if (!std::filesystem::exists(config_.optionLibrary, ec)) {
        err << "labora: no option library at " << config_.optionLibrary << "\n";
        return false;
    }
    // The library stays loaded: the option it serves lives until the end of the session, and the
    // automation layer loads the same file again by its registered path.
    plat::LibraryHandle lib = plat::LoadLibrary(config_.optionLibrary);
    if (!lib) {
        err << "labora: cannot load " << config_.optionLibrary << ": " << plat::LastLibraryError() << "\n";
        return false;
    }
    auto registerServer = reinterpret_cast<plat::DllRegisterServerFn>(plat::GetProcAddress(lib, "DllRegisterServer"));
    if (!registerServer) {
        err << "labora: " << config_.optionLibrary << " has no DllRegisterServer\n";
        return false;
    }
    plat::HRESULT hr = registerServer();
    if (plat::Failed(hr)) {
        err << "labora: DllRegisterServer of " << config_.optionLibrary << " failed: " << HresultHex(hr) << "\n";
        return false;
    }

    // The option binds to the host by the platform's identifier inside Install, so the host's
    // object is published before the option exists.
    hr = plat::RegisterActiveObject(host_.get(), config_.platform->progId, &cookie_);
    if (plat::Failed(hr)) {
        err << "labora: cannot publish " << config_.platform->progId << ": " << HresultHex(hr) << "\n";
        return false;
    }
    published_ = true;

    plat::ComPtr<plat::IDispatch> option;
    hr = plat::CreateObject("Resistra", option.Put());
    if (plat::Failed(hr) || !option) {
        err << "labora: cannot create the option \"Resistra\": " << HresultHex(hr) << "\n";
        return false;
    }
    option_.Reset(option);

    Variant result;
    hr = option_.Call("Install", {Variant::Int(config_.optHandle), Variant::Int(config_.mainWnd),
                                  Variant::Int(config_.simulate ? 1 : 0)},
                      &result);
    int32_t value = -1;
    if (plat::Failed(hr) || !result.ToInt(value)) {
        err << "labora: Install failed: " << HresultHex(hr) << "\n";
        installResult_ = -1;
        return true;
    }
    installResult_ = value;
    if (value != 0) err << plat::Format("labora: Install returned %d\n", value);
    return true;
}

int CLaboraSession::Stop() {
    int result = -1;
    if (option_.IsBound()) {
        Variant r;
        int32_t value = -1;
        if (plat::Succeeded(option_.Call("UnInstall", {}, &r)) && r.ToInt(value)) result = value;
        option_.Reset();
    }
    if (published_) {
        plat::RevokeActiveObject(cookie_);
        published_ = false;
    }
    return result;
}
