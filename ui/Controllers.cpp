#include "ui/Controllers.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/CHostApp.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "option/OptionGlobals.h"
#include "platform/Ports.h"
#include "platform/Strings.h"

namespace ui {

CTitleDlgController::CTitleDlgController(const std::string& title) { SetText(title.empty() ? kDefaultTitle : title); }

void CTitleDlgController::SetText(const std::string& text) { m_text = text.substr(0, kMaxLength); }

CCommentController::CCommentController(resistra::CDataFileHeader& header, resistra::IDataFileEnv& env, std::string path,
                                       Logger log)
    : m_header(header), m_env(env), m_path(std::move(path)), m_log(std::move(log)) {}

void CCommentController::SetComment(const std::string& text) { m_comment = text.substr(0, kMaxLength); }

CCommentController::Outcome CCommentController::OnOk() {
    // Read and write, never create: a comment only goes into a file that is there.
    std::FILE* file = std::fopen(m_path.c_str(), "rb+");
    if (!file) {
        const int cause = errno;
        m_env.LogError(2, kSource,
                       plat::Format("Unable to write comment to data file %s, error %s occurred", m_path.c_str(),
                                    plat::ErrorCauseText(cause).c_str()));
        return Outcome::FileError;
    }
    Outcome outcome = Outcome::Written;
    if (m_header.ClassifyFirstLine(file) == resistra::kFirstLineDataFile) {
        if (m_header.WriteComment(file, m_comment) == resistra::HeaderResult::Ok) {
            if (m_log) m_log("Datafile comment: " + m_comment);
        } else {
            outcome = Outcome::FileError;
        }
    } else {
        m_env.LogError(2, kSource, "Unrecognized data file format");
        outcome = Outcome::NotDataFile;
    }
    std::fclose(file);
    return outcome;
}

std::string WithoutCommas(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ',') out += c;
    return out;
}

stSAMPLE_TEXTS LoadSampleTexts(const resistra::stDATAFILE_DESC& desc) {
    stSAMPLE_TEXTS t;
    for (size_t i = 0; i < 3; ++i) {
        t.names[i] = WithoutCommas(desc.samples[i].name);
        t.thicknesses[i] = plat::Format("%0.3f", desc.samples[i].thickness_mm);
    }
    return t;
}

resistra::stDATAFILE_DESC StoreSampleTexts(const stSAMPLE_TEXTS& texts, resistra::stDATAFILE_DESC into) {
    for (size_t i = 0; i < 3; ++i) {
        into.samples[i].name = WithoutCommas(texts.names[i]);
        into.samples[i].thickness_mm = static_cast<float>(std::strtod(texts.thicknesses[i].c_str(), nullptr));
        into.samples[i].second = 0.0;
    }
    return into;
}

CSamplePropertiesController::CSamplePropertiesController(Mode mode, const resistra::stDATAFILE_DESC& desc)
    : title(desc.title), texts(LoadSampleTexts(desc)), m_mode(mode), m_loaded(desc) {}

std::string CSamplePropertiesController::Validate() const {
    for (size_t i = 0; i < 3; ++i) {
        const std::string& t = texts.thicknesses[i];
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        if (t.empty() || !end || *end != '\0' || !std::isfinite(v) || v <= 0.0)
            return plat::Format("Please enter a thickness greater than 0 for channel %d.", static_cast<int>(i + 1));
    }
    return "";
}

resistra::stDATAFILE_DESC CSamplePropertiesController::Result() const {
    resistra::stDATAFILE_DESC out = StoreSampleTexts(texts, m_loaded);
    for (size_t i = 0; i < 3; ++i) out.samples[i].second = m_loaded.samples[i].second;
    out.title = title;
    return out;
}

std::string CSampleInstallController::Instruction() const {
    switch (m_step) {
        case Step::Start: return "Press Vent to vent the sample chamber.";
        case Step::Venting: return "Venting the sample chamber...";
        case Step::Exchange: return "The chamber is vented. Exchange the sample, then press Purge.";
        case Step::Purging: return "Purging the sample chamber...";
        case Step::Done: return "The chamber is purged and sealed. Press Finish.";
    }
    return "";
}

std::string CSampleInstallController::NextText() const {
    switch (m_step) {
        case Step::Start: return "Vent";
        case Step::Exchange: return "Purge";
        case Step::Done: return "Finish";
        default: return "Wait";
    }
}

bool CSampleInstallController::OnNext() {
    switch (m_step) {
        case Step::Start:
            m_chamber.SetChamber(kVentedSealed);
            m_step = Step::Venting;
            Poll();
            return false;
        case Step::Exchange:
            m_chamber.SetChamber(kPurgedSealed);
            m_step = Step::Purging;
            Poll();
            return false;
        case Step::Done: return true;
        default: return false;
    }
}

void CSampleInstallController::Poll() {
    if (m_step == Step::Venting && m_chamber.ChamberStatus() == kVentedSealed) m_step = Step::Exchange;
    if (m_step == Step::Purging && m_chamber.ChamberStatus() == kPurgedSealed) m_step = Step::Done;
}

// Menu items 2, 8, 9, 10 and 11: the buttons do what the menu does.
void CControlPanelActions::Pick(int item) {
    if (CResistOption* option = m_panel.Option()) option->RunMenuItem(item);
}

void CControlPanelActions::OnInstallRemove() { Pick(11); }
void CControlPanelActions::OnSampleData() { Pick(10); }
void CControlPanelActions::OnVanDerPauw() { Pick(8); }
void CControlPanelActions::OnHallEffect() { Pick(9); }
void CControlPanelActions::OnIvCurve() { Pick(2); }

void CControlPanelActions::OnBrowse() {
    if (CResistOption* option = m_panel.Option()) option->SelectDatafile();
}

void CControlPanelActions::OnView() {
    CResistOption* option = m_panel.Option();
    const std::string path = option ? option->GetDatafile() : std::string();
    std::error_code ec;
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        if (g_pHostApp) g_pHostApp->DisplayGraph(path);
    } else {
        plat::MessageBox(kNoFileText, CDlgMain::kCaption, plat::MB_OK);
    }
}

}  // namespace ui

namespace ui {

namespace {
// Leading and trailing blanks allowed, nothing else beside the number.
std::optional<long> WholeInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return std::nullopt;
    return value;
}

std::optional<float> WholeFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(value)) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    if (*end) return std::nullopt;
    return static_cast<float>(value);
}
}  // namespace

CResistMeasController::CResistMeasController(const stRESIST_MEAS_PARAMS& params) : m_params(params) {
    m_readings = plat::Format("%d", params.readings);
    for (int i = 0; i < 3; ++i) m_excitations[i] = plat::Format("%.6g", params.channels[i].excitation_uA);
}

int CResistMeasController::ModeIndex(int channel) const {
    const int mode = m_params.channels[channel].mode;
    return mode >= 0 && mode < static_cast<int>(m_params.modeNames.size()) ? mode : -1;
}

void CResistMeasController::SelectMode(int channel, int index) {
    if (index >= 0 && index < static_cast<int>(m_params.modeNames.size())) m_params.channels[channel].mode = index;
}

std::string CResistMeasController::Validate() const {
    for (int i = 0; i < 3; ++i)
        if (!WholeFloat(m_excitations[i])) return kNotANumber;
    if (!WholeInt(m_readings)) return kNotAnInteger;
    return {};
}

stRESIST_MEAS_PARAMS CResistMeasController::Result() const {
    stRESIST_MEAS_PARAMS out = m_params;
    if (std::optional<long> readings = WholeInt(m_readings)) out.readings = static_cast<int>(*readings);
    for (int i = 0; i < 3; ++i)
        if (std::optional<float> e = WholeFloat(m_excitations[i])) out.channels[i].excitation_uA = *e;
    return out;
}

}  // namespace ui
