#pragma once
// VDPDF, "Change Datafile": a line names a data file and a file action; running it makes that
// file the option's selected data file, either appending to it (action 1) or starting a new
// numbered version of it (action 0). The option does the switching.
#include <string>

#include "datafile/DataFileRecords.h"
#include "seqcmd/CSeqCmd_Base.h"

class CSeqCmdContext;

class CSeqCmdChangeDatafile final : public CSeqCmd_Base {
public:
    static constexpr int kActionNew = 0;
    static constexpr int kActionAppend = 1;
    // The run rebuilds its loaded line in a buffer of this many characters.
    static constexpr std::size_t kMaxRunLine = 1999;

    // Starts in the context's data folder.
    explicit CSeqCmdChangeDatafile(CSeqCmdContext& context);

    // Nothing: the parameters keep their values.
    void InitParms() override {}
    int EditSeqCommand() override;
    // "New Datafile" or "Change Datafile", the full path and the title, each quoted. An action
    // other than 0 or 1 is logged and becomes 0.
    std::string GetEditorString() override;
    // "VDPDF \"<full path>\" <action>".
    std::string GetFileString() override;
    // Mnemonic (any case), path (quoted or one word), optional action (a decimal number: above 1
    // is 1; any other word refuses the line before any file is looked at). A missing file is
    // created at once with the title "Default Title". A path of only a folder ("<folder>/", a new
    // object's line) is accepted as no file chosen yet, without any check. 0 accepted, 1 rejected.
    int ParseCommandString(const std::string& line) override;
    // Parses the parameters into this object, then switches the option's data file; without a
    // file chosen, or when the line's words were refused, it logs that instead. Always 0.
    int RunSequenceMeasurement(const std::string& params) override;

    void CopyParamsFrom(const CSeqCmd_Base& source) override;
    CSeqCmd_Base* CreateSameKind() const override { return new CSeqCmdChangeDatafile(m_context); }

    // Folder, "/", file name.
    std::string FullPath() const;

    int FileAction() const { return m_fileAction; }
    const std::string& FileName() const { return m_fileName; }
    const std::string& Title() const { return m_title; }
    const std::string& Folder() const { return m_folder; }
    const datafile::stDATAFILE_DESC& SampleSet() const { return m_samples; }

    // The sample set of a new object: empty title, empty names, both values 1.0.
    static datafile::stDATAFILE_DESC DefaultSamples();

private:
    // How a loaded line ended: accepted; refused for its words (mnemonic, quotes, path, action),
    // which name no file; or refused for its file (not checked, foreign, not created).
    enum class ParseEnd { Accepted, WordsRefused, FileRefused };
    ParseEnd Parse(const std::string& line);
    void LogError(const char* operation, const std::string& message) const;

    CSeqCmdContext& m_context;
    int m_fileAction = kActionAppend;
    std::string m_fileName;
    std::string m_title;
    std::string m_folder;
    datafile::stDATAFILE_DESC m_samples;
};
