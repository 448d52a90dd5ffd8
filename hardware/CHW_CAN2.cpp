#include "hardware/CHW_CAN2.h"

#include "core/CHostApp.h"
#include "option/OptionGlobals.h"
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

CHW_CAN2::CHW_CAN2() { Construct(CanLibraryCandidates()); }

CHW_CAN2::CHW_CAN2(const std::string& libraryPath) { Construct({libraryPath}); }

CHW_CAN2::~CHW_CAN2() = default;

void CHW_CAN2::Construct(const std::vector<std::string>& candidates) {
    if (g_pHostApp) {
        g_pHostApp->m_moduleName = "Invalid or missing";
        g_pHostApp->m_hwVersion = "Invalid or missing";
        g_pHostApp->m_swVersion = "Invalid or missing";
        g_pHostApp->m_serialNumber = "Missing";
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
