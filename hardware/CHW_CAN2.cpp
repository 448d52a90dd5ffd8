#include "hardware/CHW_CAN2.h"

#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "platform/Ports.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace {
constexpr const char* kCaption = "Resistra Option";
}

std::vector<std::string> CHW_CAN2::CanLibraryCandidates() {
    std::vector<std::string> candidates;
    const std::string programFolder = plat::FolderPart(plat::OwnExecutablePath());
    if (!programFolder.empty()) candidates.push_back(programFolder + "/" + CCanLibrary::kFileName);
    candidates.push_back(CCanLibrary::kFileName);
    return candidates;
}

CHW_CAN2::CHW_CAN2(CHostApp* host) { Construct(host, CanLibraryCandidates()); }

CHW_CAN2::CHW_CAN2(CHostApp* host, const std::string& libraryPath) { Construct(host, {libraryPath}); }

CHW_CAN2::~CHW_CAN2() = default;

void CHW_CAN2::Construct(CHostApp* host, const std::vector<std::string>& candidates) {
    if (host) {
        host->m_moduleName = "Invalid or missing";
        host->m_hwVersion = "Invalid or missing";
        host->m_swVersion = "Invalid or missing";
        host->m_serialNumber = "Missing";
    }
    ChannelCount = 3;

    for (const std::string& path : candidates)
        if (m_library.Load(path)) break;
    if (!m_library.IsLoaded()) {
        ErrorCode = 1;
        plat::MessageBox("Nodelink.dll could not be loaded.", kCaption, plat::MB_OK | plat::MB_ICONWARNING);
        return;
    }

    // The bus side of the driver (board, node start, module information, PDOs) is not part of this
    // build yet, so the board cannot be initialised: fail the way an unusable board does.
    m_library.Free();
    ErrorCode = 1;
    plat::MessageBox("CAN Device could not be initialized.", kCaption, plat::MB_OK | plat::MB_ICONWARNING);
}
