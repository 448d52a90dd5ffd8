#pragma once
// The rules of the option's dialogs, without widgets: what each control shows, when a button is
// enabled, what OK does. The Qt windows bind their controls to these objects; tests drive them.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileHeader.h"
#include "datafile/DataFileRecords.h"
#include "seqcmd/EditorPort.h"

class CResistOption;
class CDlgMain;

namespace ui {

// "Data File Title": the title prompt before a new file's header is written.
class CTitleDlgController {
public:
    static constexpr const char* kCaption = "Data File Title";
    static constexpr const char* kPrompt = "Please enter a title for your new data file.";
    static constexpr const char* kDefaultTitle = "Halden Labora Datafile";
    static constexpr int kMaxLength = 80;
    // An empty title becomes the default one.
    explicit CTitleDlgController(const std::string& title);
    const std::string& Text() const { return m_text; }
    // Text beyond the limit cannot be entered.
    void SetText(const std::string& text);

private:
    std::string m_text;
};

// "Datafile Comment": appends one comment row to the selected data file.
class CCommentController {
public:
    static constexpr const char* kCaption = "Datafile Comment";
    static constexpr const char* kSource = "CDatafileComment::OnOK";
    static constexpr int kMaxLength = 79;
    using Logger = std::function<void(const std::string&)>;
    CCommentController(datafile::CDataFileHeader& header, datafile::IDataFileEnv& env, std::string path, Logger log);
    const std::string& Path() const { return m_path; }
    const std::string& Comment() const { return m_comment; }
    void SetComment(const std::string& text);
    bool OkEnabled() const { return !m_comment.empty(); }
    enum class Outcome { Written, FileError, NotDataFile };
    // Writes the comment; the window closes whatever the outcome.
    Outcome OnOk();

private:
    datafile::CDataFileHeader& m_header;
    datafile::IDataFileEnv& m_env;
    std::string m_path, m_comment;
    Logger m_log;
};

// The texts of the three channels' names and thicknesses, shared by "Sample Properties" and the
// change-datafile editor's samples page.
struct stSAMPLE_TEXTS {
    std::array<std::string, 3> names, thicknesses;
};
std::string WithoutCommas(const std::string& text);
// Names without commas, thicknesses "%0.3f".
stSAMPLE_TEXTS LoadSampleTexts(const datafile::stDATAFILE_DESC& desc);
// Names without commas, thicknesses read as decimals rounded to single precision, the second value
// 0.0; the title is kept from `into`.
datafile::stDATAFILE_DESC StoreSampleTexts(const stSAMPLE_TEXTS& texts, datafile::stDATAFILE_DESC into);

// "Sample Properties": modal in new-file mode (returns the entered set), modeless in edit mode
// (OK stores the set in the option's sample table).
class CSamplePropertiesController {
public:
    static constexpr const char* kCaption = "Sample Properties";
    explicit CSamplePropertiesController(const datafile::stDATAFILE_DESC& desc);
    std::string title;
    stSAMPLE_TEXTS texts;
    // The error text of the first thickness that is not a positive number, or "" when OK may close.
    std::string Validate() const;
    datafile::stDATAFILE_DESC Result() const;

private:
    datafile::stDATAFILE_DESC m_loaded;
};

// The host's chamber, as the sample install dialog drives it.
class IChamber {
public:
    virtual ~IChamber() = default;
    virtual void SetChamber(int code) = 0;
    virtual int ChamberStatus() = 0;
};

// "Sample": vent, exchange the sample, purge. Each chamber step waits for the host's code.
class CSampleInstallController {
public:
    static constexpr const char* kCaption = "Sample";
    // The host's chamber codes.
    static constexpr int kPurgedSealed = 1;
    static constexpr int kVentedSealed = 2;
    enum class Step { Start, Venting, Exchange, Purging, Done };
    explicit CSampleInstallController(IChamber& chamber) : m_chamber(chamber) {}
    Step GetStep() const { return m_step; }
    std::string Instruction() const;
    std::string NextText() const;
    // False while the chamber moves.
    bool NextEnabled() const { return m_step != Step::Venting && m_step != Step::Purging; }
    // Next, or Finish on the last step: true when the dialog ends with OK.
    bool OnNext();
    // The window's timer while a chamber step waits.
    void Poll();

private:
    IChamber& m_chamber;
    Step m_step = Step::Start;
};

// "Datafile Comment Sequence": the comment command's editor.
class CSeqCommentController {
public:
    static constexpr const char* kCaption = "Datafile Comment Sequence";
    static constexpr const char* kPrompt = "Enter a comment to be appended to the current datafile";
    static constexpr size_t kMaxStored = 256;
    explicit CSeqCommentController(std::string comment) : m_text(std::move(comment)) {}
    void SetText(const std::string& text) { m_text = text; }
    const std::string& Text() const { return m_text; }
    bool OkEnabled() const { return !m_text.empty(); }
    std::string Stored() const { return m_text.substr(0, kMaxStored); }

private:
    std::string m_text;
};

// The "Resistivity"/"Hall Effect" sheet's "Measure" page: the values go to and from the controls
// as texts, without range checks; only a text that is no number keeps the sheet open.
class CResistMeasController {
public:
    static constexpr const char* kPageCaption = "Measure";
    static constexpr const char* kNotAnInteger = "Please enter an integer.";
    static constexpr const char* kNotANumber = "Please enter a number.";
    explicit CResistMeasController(const stRESIST_MEAS_PARAMS& params);
    const stRESIST_MEAS_PARAMS& Params() const { return m_params; }
    // The texts the edits show: readings in decimal, excitations as "%.6g".
    std::string ReadingsText() const { return m_readings; }
    std::string ExcitationText(int channel) const { return m_excitations[channel]; }
    void SetReadingsText(const std::string& text) { m_readings = text; }
    void SetExcitationText(int channel, const std::string& text) { m_excitations[channel] = text; }
    void SetEnabled(int channel, bool on) { m_params.channels[channel].enabled = on ? 1 : 0; }
    // The combo box's selection: -1 when the stored mode is not among the names offered (a
    // resistivity mode 3 without the retro setting); OK then keeps the stored mode.
    int ModeIndex(int channel) const;
    void SelectMode(int channel, int index);
    // "" when OK may take the values, else the message of the first edit that is no number.
    std::string Validate() const;
    // The edited values; Validate() must have returned "".
    stRESIST_MEAS_PARAMS Result() const;

private:
    stRESIST_MEAS_PARAMS m_params;
    std::string m_readings;
    std::array<std::string, 3> m_excitations;
};

// The "Mobility" property sheet: "Setttings", "Resisivity" and "Hall Effect" pages sharing a
// working channel mask and selection. The values go to and from the controls as texts, without
// range checks; only a text that is no number keeps the sheet open. The enabling rules follow the
// sheet's history: a page's channel controls are set when the page is first shown (by the channel
// alone), then by the measurement boxes (channel and the page's measurement) and by the channel
// boxes (channel alone), but only on the pages already shown.
class CMobilityController {
public:
    static constexpr const char* kCaption = "Mobility";
    static constexpr const char* kNotAnInteger = CResistMeasController::kNotAnInteger;
    static constexpr const char* kNotANumber = CResistMeasController::kNotANumber;
    enum class Page { Settings = 0, Resistivity = 1, Hall = 2 };
    static constexpr std::array<const char*, 3> kPageCaptions{"Setttings", "Resisivity", "Hall Effect"};
    // The measurement boxes of the settings page, by their selection bit.
    enum class Measure { Resistivity = 0, Hall = 1, Mobility = 2 };
    // The edits; those marked per channel take the channel 0..2, the others ignore it.
    enum class Edit {
        IvExcitation,  // per channel, settings page
        IvSteps,  // per channel, settings page
        ResExcitation,  // per channel
        ResReadings,
        HallExcitation,  // per channel
        HallReadings,
        InitialField,
        FinalField,
        FieldPoints,
        Settling,
    };
    // The combo boxes; the mode boxes are per channel.
    enum class Choice { ResMode, ResIv, HallMode, HallIv, Spacing };
    struct stERROR {
        std::string message;
        Page page;
    };

    explicit CMobilityController(const stMOBILITY_PARAMS& params);

    // Texts: integers in decimal, the others in the shortest form that reads back to the value.
    const std::string& Text(Edit edit, int channel = 0) const;
    void SetText(Edit edit, int channel, const std::string& text);
    void SetText(Edit edit, const std::string& text) { SetText(edit, 0, text); }
    static bool IsInteger(Edit edit);

    static const std::vector<std::string>& Names(Choice choice);
    // -1 when the stored value is not among the names; OK then keeps the stored value.
    int Index(Choice choice, int channel = 0) const;
    void Select(Choice choice, int channel, int index);

    bool Checked(Measure m) const { return (m_selection >> static_cast<int>(m) & 1) != 0; }
    bool Enabled(Measure m) const { return m == Measure::Mobility || !Checked(Measure::Mobility); }
    void ClickMeasure(Measure m, bool on);
    bool ChannelChecked(int channel) const { return (m_mask >> channel & 1) != 0; }
    void ClickChannel(int channel, bool on);
    bool IvEditsEnabled(int channel) const { return ChannelChecked(channel); }
    bool InitialOnly() const { return m_initialOnly; }
    void ClickInitialOnly(bool on) { m_initialOnly = on; }
    // The final field, field points ("Steps") and spacing controls.
    bool FieldRangeEnabled() const { return !m_initialOnly; }

    // A tab is brought to the front (the settings page is shown when the sheet opens).
    void ShowPage(Page page);
    bool Shown(Page page) const { return m_shown[static_cast<int>(page)]; }
    // A channel's excitation edit and mode combo box on the resistivity or Hall page.
    bool ChannelControlsEnabled(Page page, int channel) const;

    int WorkingMask() const { return m_mask; }
    int WorkingSelection() const { return m_selection; }

    // The first edit (pages in order) whose text is no number, with its message and page.
    std::optional<stERROR> Validate() const;
    // The edited values; Validate() must have found nothing.
    stMOBILITY_PARAMS Result() const;

private:
    // What UpdateEditorControls does with the working selection and mask.
    void UpdateEditorControls();

    stMOBILITY_PARAMS m_params;
    std::array<std::array<std::string, 3>, 10> m_texts;
    int m_mask;
    int m_selection;
    bool m_initialOnly;
    std::array<bool, 3> m_shown{true, false, false};
    // Channel controls of the resistivity [0] and Hall [1] pages, once shown.
    std::array<std::array<bool, 3>, 2> m_channelEnabled{};
};

// What the control panel's buttons do, on the panel's logic object and its option.
class CControlPanelActions {
public:
    static constexpr const char* kNoFileText = "Cannot view file. It does not exist";
    explicit CControlPanelActions(CDlgMain& panel) : m_panel(panel) {}
    void OnInstallRemove();
    void OnSampleData();
    void OnBrowse();
    void OnView();
    void OnVanDerPauw();
    void OnHallEffect();
    void OnIvCurve();
    // "Settings...": the settings window, which no menu item opens.
    void OnSettings();

private:
    void Pick(int item);
    CDlgMain& m_panel;
};

}  // namespace ui
