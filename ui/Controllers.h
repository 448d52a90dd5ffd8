#pragma once
// The rules of the option's dialogs, without widgets: what each control shows, when a button is
// enabled, what OK does. The Qt windows bind their controls to these objects; tests drive them.
#include <array>
#include <functional>
#include <optional>
#include <string>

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
    CCommentController(resistra::CDataFileHeader& header, resistra::IDataFileEnv& env, std::string path, Logger log);
    const std::string& Path() const { return m_path; }
    const std::string& Comment() const { return m_comment; }
    void SetComment(const std::string& text);
    bool OkEnabled() const { return !m_comment.empty(); }
    enum class Outcome { Written, FileError, NotDataFile };
    // Writes the comment; the window closes whatever the outcome.
    Outcome OnOk();

private:
    resistra::CDataFileHeader& m_header;
    resistra::IDataFileEnv& m_env;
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
stSAMPLE_TEXTS LoadSampleTexts(const resistra::stDATAFILE_DESC& desc);
// Names without commas, thicknesses read as decimals rounded to single precision, the second value
// 0.0; the title is kept from `into`.
resistra::stDATAFILE_DESC StoreSampleTexts(const stSAMPLE_TEXTS& texts, resistra::stDATAFILE_DESC into);

// "Sample Properties": modal in new-file mode (returns the entered set), modeless in edit mode
// (OK stores the set in the option's sample table).
class CSamplePropertiesController {
public:
    static constexpr const char* kCaption = "Sample Properties";
    enum class Mode { NewFile, Edit };
    CSamplePropertiesController(Mode mode, const resistra::stDATAFILE_DESC& desc);
    Mode GetMode() const { return m_mode; }
    std::string title;
    stSAMPLE_TEXTS texts;
    // The error text of the first thickness that is not a positive number, or "" when OK may close.
    std::string Validate() const;
    resistra::stDATAFILE_DESC Result() const;

private:
    Mode m_mode;
    resistra::stDATAFILE_DESC m_loaded;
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

private:
    void Pick(int item);
    CDlgMain& m_panel;
};

}  // namespace ui
