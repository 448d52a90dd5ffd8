#pragma once
// The rules of the option's dialogs, without widgets: what each control shows, when a button is
// enabled, what OK does. The Qt windows bind their controls to these objects; tests drive them.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "datafile/DataFileHeader.h"
#include "datafile/DataFileRecords.h"

class CResistOption;
class CDlgMain;

namespace ui {

// The items whose dialogs come with the quick measure, IV curve and switch test windows.
std::string NotBuiltYetText(const std::string& dialog);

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
