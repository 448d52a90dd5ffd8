/*
 * Turns typed text and clicks from the measurement dialogs into parameter structures, data file
 * comments, chamber commands and menu actions. The editing controllers copy a structure on
 * construction, keep number edits as text while the user types, check that text in Validate, and
 * build a new structure in Result. Combo selections bypass the text stage and go straight into the
 * copied parameters. Result does not report unreadable text, so Validate has to come first. The
 * sample exchange is a small state machine that button presses and a timer's Poll move forward
 * together.
 */
#include "ui/Controllers.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/CHostApp.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "platform/Ports.h"
#include "platform/Strings.h"
#include "seqcmd/CSeqCmdMobiltyMeas.h"

namespace ui {

// The default title is applied here and not in SetText, so clearing the text later leaves it
// empty. Both paths share SetText's cut to the maximum length.
CTitleDlgController::CTitleDlgController(const std::string& title) { SetText(title.empty() ? kDefaultTitle : title); }

// The limit counts bytes, not characters, so a multi-byte character at the boundary can be split.
void CTitleDlgController::SetText(const std::string& text) { m_text = text.substr(0, kMaxLength); }

CCommentController::CCommentController(datafile::CDataFileHeader& header, datafile::IDataFileEnv& env, std::string path,
                                       Logger log)
    : m_header(header), m_env(env), m_path(std::move(path)), m_log(std::move(log)) {}

void CCommentController::SetComment(const std::string& text) { m_comment = text.substr(0, kMaxLength); }

// Opens the file, checks its first line, and lets the header object write the row through the same
// handle. Once the open succeeds, each path runs through the single fclose at the end, so a new
// branch must not return early.
CCommentController::Outcome CCommentController::OnOk() {
    // Read and write, never create: a comment only goes into a file that is there.
    std::FILE* file = std::fopen(m_path.c_str(), "rb+");
    if (!file) {
        // errno is copied at once because the formatting and logging calls below may overwrite it.
        const int cause = errno;
        m_env.LogError(2, kSource,
                       plat::Format("Unable to write comment to data file %s, error %s occurred", m_path.c_str(),
                                    plat::ErrorCauseText(cause).c_str()));
        return Outcome::FileError;
    }
    Outcome outcome = Outcome::Written;
    if (m_header.ClassifyFirstLine(file) == datafile::kFirstLineDataFile) {
        if (m_header.WriteComment(file, m_comment) == datafile::HeaderResult::Ok) {
            // The logger is optional: calling an empty std::function would throw. The comment is
            // logged here only after the write succeeded.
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

// Removes commas without putting anything in their place: "Film A,20" becomes "Film A20".
std::string WithoutCommas(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ',') out += c;
    return out;
}

stSAMPLE_TEXTS LoadSampleTexts(const datafile::stDATAFILE_DESC& desc) {
    stSAMPLE_TEXTS t;
    for (size_t i = 0; i < 3; ++i) {
        t.names[i] = WithoutCommas(desc.samples[i].name);
        t.thicknesses[i] = plat::Format("%0.3f", desc.samples[i].thickness_mm);
    }
    return t;
}

// `into` is a by-value copy, so fields not assigned here pass through and the caller's set is
// untouched. Text that strtod cannot read gives a thickness of 0, and trailing characters are
// ignored, so callers that need strict input must check it beforehand.
datafile::stDATAFILE_DESC StoreSampleTexts(const stSAMPLE_TEXTS& texts, datafile::stDATAFILE_DESC into) {
    for (size_t i = 0; i < 3; ++i) {
        into.samples[i].name = WithoutCommas(texts.names[i]);
        into.samples[i].thickness_mm = static_cast<float>(std::strtod(texts.thicknesses[i].c_str(), nullptr));
        into.samples[i].second = 0.0;
    }
    return into;
}

CSamplePropertiesController::CSamplePropertiesController(const datafile::stDATAFILE_DESC& desc)
    : title(desc.title), texts(LoadSampleTexts(desc)), m_loaded(desc) {}

// Channels are checked in order and the first bad one is reported, numbered from 1. "0.5 " passes
// because trailing blanks are skipped; "0.5mm" fails because the scan stops at 'm'.
std::string CSamplePropertiesController::Validate() const {
    for (size_t i = 0; i < 3; ++i) {
        const std::string& t = texts.thicknesses[i];
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        // Text made only of blanks gets past the end-of-text test but converts to 0, so the `v <=
        // 0.0` test rejects it. isfinite is needed because strtod also accepts "inf" and "nan".
        if (t.empty() || !end || *end != '\0' || !std::isfinite(v) || v <= 0.0)
            return plat::Format("Please enter a thickness greater than 0 for channel %d.", static_cast<int>(i + 1));
    }
    return "";
}

datafile::stDATAFILE_DESC CSamplePropertiesController::Result() const {
    datafile::stDATAFILE_DESC out = StoreSampleTexts(texts, m_loaded);
    // StoreSampleTexts has just zeroed the second values, which this dialog does not edit, so they
    // are restored from the loaded set. This must stay after that call.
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
    // Reached only if the step holds a value outside the enumerators.
    return "";
}

std::string CSampleInstallController::NextText() const {
    switch (m_step) {
        case Step::Start: return "Vent";
        case Step::Exchange: return "Purge";
        case Step::Done: return "Finish";
        // Covers the two moving steps, Venting and Purging, in which NextEnabled is also false.
        default: return "Wait";
    }
}

// Each chamber command is sent first, then the waiting step is entered, then Poll runs at once. A
// chamber that already reports the wanted code therefore moves on without waiting for the timer. A
// press during a waiting step does nothing.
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

// Moves on only from a waiting step, so extra timer ticks are harmless. One call cannot pass both
// waits: leaving Venting leads to Exchange, and Purging is entered only by OnNext.
void CSampleInstallController::Poll() {
    if (m_step == Step::Venting && m_chamber.ChamberStatus() == kVentedSealed) m_step = Step::Exchange;
    if (m_step == Step::Purging && m_chamber.ChamberStatus() == kPurgedSealed) m_step = Step::Done;
}

// Menu items 2, 8, 9, 10 and 11: the buttons do what the menu does.
void CControlPanelActions::Pick(int item) {
    // Without a current option the button press is ignored.
    if (CResistOption* option = m_panel.Option()) option->RunMenuItem(item);
}

void CControlPanelActions::OnInstallRemove() { Pick(11); }
void CControlPanelActions::OnSampleData() { Pick(10); }
void CControlPanelActions::OnVanDerPauw() { Pick(8); }
void CControlPanelActions::OnHallEffect() { Pick(9); }
void CControlPanelActions::OnIvCurve() { Pick(2); }

void CControlPanelActions::OnSettings() {
    if (CResistOption* option = m_panel.Option()) option->OpenSettings();
}

void CControlPanelActions::OnBrowse() {
    if (CResistOption* option = m_panel.Option()) option->SelectDatafile();
}

// A missing option yields an empty path and so ends in the same message as a missing file. A file
// that exists when there is no host shows nothing and gives no message.
void CControlPanelActions::OnView() {
    CResistOption* option = m_panel.Option();
    const std::string path = option ? option->GetDatafile() : std::string();
    std::error_code ec;
    // The error_code overload reports failure as false instead of throwing. A non-empty path also
    // implies that option is not null, which the next line relies on.
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        if (CHostApp* host = option->Host()) host->DisplayGraph(path);
    } else {
        plat::MessageBox(kNoFileText, CDlgMain::kCaption, plat::MB_OK);
    }
}

}  // namespace ui

namespace ui {

namespace {
// The numbers of the sheets' edits: leading and trailing blanks allowed, nothing else beside the number.
bool OnlyBlanks(const char* rest) {
    while (*rest == ' ' || *rest == '\t') ++rest;
    // True at the end of the string, so empty text counts as blank; callers must check separately
    // that a number was read.
    return *rest == '\0';
}

// Accepts a decimal integer that fits in 32 bits. "12 " gives 12, while "12.5" gives nothing
// because strtol stops at the point.
std::optional<long> WholeInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // good text fail.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // `end == begin` means no digits were read. The INT32 limits matter where long is 64 bits
    // wide, since callers cast the result to int.
    if (end == begin || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    if (!OnlyBlanks(end)) return std::nullopt;
    return value;
}

std::optional<double> WholeDouble(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    // Overflow needs no errno check because strtod then returns an infinity, which isfinite
    // rejects along with typed "inf" and "nan".
    if (end == begin || !std::isfinite(value) || !OnlyBlanks(end)) return std::nullopt;
    return value;
}

// Read as a double, then narrowed.
std::optional<float> WholeFloat(const std::string& text) {
    if (std::optional<double> value = WholeDouble(text)) return static_cast<float>(*value);
    return std::nullopt;
}
}  // namespace

// Result reads the excitations back from these texts, so digits beyond the sixth are lost even
// without an edit: 12.34567 is shown and returned as 12.3457.
CResistMeasController::CResistMeasController(const stRESIST_MEAS_PARAMS& params) : m_params(params) {
    m_readings = plat::Format("%d", params.readings);
    for (int i = 0; i < 3; ++i) m_excitations[i] = plat::Format("%.6g", params.channels[i].excitation_uA);
}

int CResistMeasController::ModeIndex(int channel) const {
    const int mode = m_params.channels[channel].mode;
    // With three names offered, stored modes 0 to 2 map to themselves and 3 gives -1.
    return mode >= 0 && mode < static_cast<int>(m_params.modeNames.size()) ? mode : -1;
}

void CResistMeasController::SelectMode(int channel, int index) {
    // An index of -1, meaning no selection, is ignored, which is what lets an unlisted stored mode
    // survive.
    if (index >= 0 && index < static_cast<int>(m_params.modeNames.size())) m_params.channels[channel].mode = index;
}

// Excitations are checked before readings, so when both are bad the number message is the one
// returned.
std::string CResistMeasController::Validate() const {
    for (int i = 0; i < 3; ++i)
        if (!WholeFloat(m_excitations[i])) return kNotANumber;
    if (!WholeInt(m_readings)) return kNotAnInteger;
    return {};
}

// Starts from the working parameters, which already hold the enabled flags and modes, then
// overlays the texts. A text that cannot be read leaves its loaded value in place.
stRESIST_MEAS_PARAMS CResistMeasController::Result() const {
    stRESIST_MEAS_PARAMS out = m_params;
    if (std::optional<long> readings = WholeInt(m_readings)) out.readings = static_cast<int>(*readings);
    for (int i = 0; i < 3; ++i)
        if (std::optional<float> e = WholeFloat(m_excitations[i])) out.channels[i].excitation_uA = *e;
    return out;
}

}  // namespace ui

namespace ui {

namespace {
using Edit = CMobilityController::Edit;
using Choice = CMobilityController::Choice;
using Page = CMobilityController::Page;

constexpr int kEdits = 10;
// The enumerator's value is the row in m_texts, so adding an edit means enlarging that array too.
int At(Edit e) { return static_cast<int>(e); }
// Decides both which column of m_texts an edit uses and how many columns Validate checks. An edit
// missing here would share column 0 across all channels.
bool PerChannel(Edit e) {
    return e == Edit::IvExcitation || e == Edit::IvSteps || e == Edit::ResExcitation || e == Edit::HallExcitation;
}

// The shortest text that reads back to the same value, so that OK without edits changes nothing.
template <class T>
std::string Shortest(T value) {
    char buffer[64];
    // T selects the overload, so a float of 0.1 gives "0.1" and not the longer digits of its
    // double value. to_chars writes no terminator, hence the string is built from the end pointer.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

// Read as a float itself (not through a double) so that the shortest text reads back exactly.
std::optional<float> WholeSingle(const std::string& text) {
    // WholeDouble checks the form of the whole text, and strtof then reads it again at single
    // precision. "1e39" passes the first step but is infinite as a float, so it is rejected below.
    if (!WholeDouble(text)) return std::nullopt;
    const float value = std::strtof(text.c_str(), nullptr);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Each edit's page, in the order the pages check them on OK.
struct stEDIT_ORDER {
    Edit edit;
    Page page;
};
// Validate walks this table and stops at the first bad text, so the order decides which message
// and page are reported. An edit left out of the table would not be checked.
constexpr stEDIT_ORDER kCheckOrder[] = {
    {Edit::IvExcitation, Page::Settings},     {Edit::IvSteps, Page::Settings},
    {Edit::ResExcitation, Page::Resistivity}, {Edit::ResReadings, Page::Resistivity},
    {Edit::HallExcitation, Page::Hall},       {Edit::HallReadings, Page::Hall},
    {Edit::InitialField, Page::Hall},         {Edit::FinalField, Page::Hall},
    {Edit::FieldPoints, Page::Hall},          {Edit::Settling, Page::Hall},
};
}  // namespace

// The mask, selection and initial-only flag get working copies that reach a parameter set again
// only in Result. Combo values have no such copy and are edited in m_params itself.
CMobilityController::CMobilityController(const stMOBILITY_PARAMS& params)
    : m_params(params),
      m_mask(params.channel_mask),
      m_selection(params.selection),
      m_initialOnly(params.initial_only != 0) {
    for (int c = 0; c < 3; ++c) {
        m_texts[At(Edit::IvExcitation)][c] = Shortest(params.iv_final_uA[c]);
        m_texts[At(Edit::IvSteps)][c] = plat::Format("%d", params.iv_steps[c]);
        m_texts[At(Edit::ResExcitation)][c] = Shortest(params.res_excitation_uA[c]);
        m_texts[At(Edit::HallExcitation)][c] = Shortest(params.hall_excitation_uA[c]);
    }
    // Edits that are not per channel live in column 0, where Text and SetText look for them
    // whatever channel is passed.
    m_texts[At(Edit::ResReadings)][0] = plat::Format("%d", params.res_readings);
    m_texts[At(Edit::HallReadings)][0] = plat::Format("%d", params.hall_readings);
    m_texts[At(Edit::InitialField)][0] = Shortest(params.initial_field_Oe);
    m_texts[At(Edit::FinalField)][0] = Shortest(params.final_field_Oe);
    m_texts[At(Edit::FieldPoints)][0] = plat::Format("%d", params.field_points);
    m_texts[At(Edit::Settling)][0] = Shortest(params.settling_s);
}

const std::string& CMobilityController::Text(Edit edit, int channel) const {
    return m_texts[At(edit)][PerChannel(edit) ? channel : 0];
}

void CMobilityController::SetText(Edit edit, int channel, const std::string& text) {
    m_texts[At(edit)][PerChannel(edit) ? channel : 0] = text;
}

bool CMobilityController::IsInteger(Edit edit) {
    return edit == Edit::IvSteps || edit == Edit::ResReadings || edit == Edit::HallReadings ||
           edit == Edit::FieldPoints;
}

// A name's position is the value stored in the parameters, so reordering a list changes the
// meaning of saved settings. The lists are built once, on first use, and returned by reference.
const std::vector<std::string>& CMobilityController::Names(Choice choice) {
    static const std::vector<std::string> resModes{"vdP(quick)", "vdP(average)", "vdP(classic)"};
    static const std::vector<std::string> resIv{"None", "Before measurement"};
    static const std::vector<std::string> hallModes{"Hall(quick)", "Hall(RMFR)", "Hall(average)"};
    static const std::vector<std::string> hallIv{"None", "First measurement", "All measurements"};
    static const std::vector<std::string> spacing = [] {
        std::vector<std::string> names;
        for (int i = 0; i < 5; ++i) names.emplace_back(CSeqCmdMobiltyMeas::SpacingName(i));
        return names;
    }();
    switch (choice) {
        case Choice::ResMode: return resModes;
        case Choice::ResIv: return resIv;
        case Choice::HallMode: return hallModes;
        case Choice::HallIv: return hallIv;
        case Choice::Spacing: break;
    }
    return spacing;
}

namespace {
// The parameter a combo box is bound to (const or not).
template <class P>
auto& ChoiceValue(P& p, Choice choice, int channel) {
    // Returning a reference lets Index read and Select write through the same mapping. The `auto&`
    // return type requires the fields in all branches to have the same type. The channel is
    // ignored for ResIv, HallIv and Spacing.
    switch (choice) {
        case Choice::ResMode: return p.res_mode[channel];
        case Choice::ResIv: return p.res_iv;
        case Choice::HallMode: return p.hall_mode[channel];
        case Choice::HallIv: return p.hall_iv;
        case Choice::Spacing: break;
    }
    return p.spacing;
}
}  // namespace

int CMobilityController::Index(Choice choice, int channel) const {
    const int value = ChoiceValue(m_params, choice, channel);
    // The range check also keeps a stored value that has no name from being used as a list
    // position.
    return value >= 0 && value < static_cast<int>(Names(choice).size()) ? value : -1;
}

void CMobilityController::Select(Choice choice, int channel, int index) {
    if (index >= 0 && index < static_cast<int>(Names(choice).size())) ChoiceValue(m_params, choice, channel) = index;
}

void CMobilityController::ClickMeasure(Measure m, bool on) {
    // While Mobility is ticked the other two boxes are locked, so clicks on them must not change
    // the selection.
    if (!Enabled(m)) return;
    if (m == Measure::Mobility)
        m_selection = on ? 7 : (m_selection & 3);
    else if (on)
        m_selection |= 1 << static_cast<int>(m);
    else
        m_selection &= ~(1 << static_cast<int>(m));
    UpdateEditorControls();
}

void CMobilityController::UpdateEditorControls() {
    // Here page 0 is Resistivity and 1 is Hall, matching their selection bits, while m_shown also
    // counts Settings and so is offset by one. With mask 5 and selection 2, channels 0 and 2 are
    // enabled on the Hall page and none on the Resistivity page.
    for (int page = 0; page < 2; ++page) {
        if (!m_shown[page + 1]) continue;
        for (int c = 0; c < 3; ++c) m_channelEnabled[page][c] = ChannelChecked(c) && (m_selection >> page & 1) != 0;
    }
}

void CMobilityController::ClickChannel(int channel, bool on) {
    if (on)
        m_mask |= 1 << channel;
    else
        m_mask &= ~(1 << channel);
    // The measurement selection is deliberately not consulted: with only Resistivity ticked,
    // ticking a channel also enables it on a shown Hall page, until the next accepted ClickMeasure
    // recalculates both pages.
    for (int page = 0; page < 2; ++page)
        if (m_shown[page + 1]) m_channelEnabled[page][channel] = on;
}

void CMobilityController::ShowPage(Page page) {
    const int at = static_cast<int>(page);
    // Later visits must not reset the flags, or they would undo what measurement clicks have set
    // since the first one.
    if (m_shown[at]) return;
    m_shown[at] = true;
    // Settings has no row in m_channelEnabled; going on would index it with -1.
    if (page == Page::Settings) return;
    for (int c = 0; c < 3; ++c) m_channelEnabled[at - 1][c] = ChannelChecked(c);
}

bool CMobilityController::ChannelControlsEnabled(Page page, int channel) const {
    if (page == Page::Settings) return false;
    const int at = static_cast<int>(page);
    // Before the first showing there are no stored flags to use, so the answer follows the current
    // channel mask.
    return m_shown[at] ? m_channelEnabled[at - 1][channel] : ChannelChecked(channel);
}

std::optional<CMobilityController::stERROR> CMobilityController::Validate() const {
    for (const stEDIT_ORDER& e : kCheckOrder) {
        // Shared edits are checked once, per-channel edits for channels 0 to 2, including channels
        // that are not ticked.
        for (int c = 0; c < (PerChannel(e.edit) ? 3 : 1); ++c) {
            const std::string& text = Text(e.edit, c);
            if (IsInteger(e.edit)) {
                // The two field limits are stored as doubles and so may exceed the float range;
                // the other non-integer edits must also fit a float. These tests have to match the
                // readers used in Result.
                if (!WholeInt(text)) return stERROR{kNotAnInteger, e.page};
            } else if (e.edit == Edit::InitialField || e.edit == Edit::FinalField ? !WholeDouble(text)
                                                                                  : !WholeSingle(text)) {
                return stERROR{kNotANumber, e.page};
            }
        }
    }
    return std::nullopt;
}

stMOBILITY_PARAMS CMobilityController::Result() const {
    // The copy brings along the combo choices that Select wrote into m_params.
    stMOBILITY_PARAMS out = m_params;
    // The three helpers assign only when the text can be read, so a bad text silently keeps the
    // loaded value.
    auto integer = [this](Edit e, int c, int& field) {
        if (std::optional<long> v = WholeInt(Text(e, c))) field = static_cast<int>(*v);
    };
    auto single = [this](Edit e, int c, float& field) {
        if (std::optional<float> v = WholeSingle(Text(e, c))) field = *v;
    };
    auto wide = [this](Edit e, double& field) {
        if (std::optional<double> v = WholeDouble(Text(e))) field = *v;
    };
    // Keeps the three channel and three measurement bits and drops higher bits that came in with
    // the loaded values: a mask of 9 is returned as 1.
    out.channel_mask = m_mask & 7;
    out.selection = m_selection & 7;
    // Normalised to 0 or 1, whatever nonzero value was loaded.
    out.initial_only = m_initialOnly ? 1 : 0;
    for (int c = 0; c < 3; ++c) {
        single(Edit::IvExcitation, c, out.iv_final_uA[c]);
        integer(Edit::IvSteps, c, out.iv_steps[c]);
        single(Edit::ResExcitation, c, out.res_excitation_uA[c]);
        single(Edit::HallExcitation, c, out.hall_excitation_uA[c]);
    }
    integer(Edit::ResReadings, 0, out.res_readings);
    integer(Edit::HallReadings, 0, out.hall_readings);
    wide(Edit::InitialField, out.initial_field_Oe);
    wide(Edit::FinalField, out.final_field_Oe);
    integer(Edit::FieldPoints, 0, out.field_points);
    single(Edit::Settling, 0, out.settling_s);
    return out;
}

}  // namespace ui
