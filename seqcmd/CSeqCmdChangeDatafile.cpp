#include "seqcmd/CSeqCmdChangeDatafile.h"

#include <algorithm>
#include <optional>
#include <typeinfo>

#include "datafile/ResistivityHeader.h"
#include "platform/Strings.h"
#include "seqcmd/NumberFields.h"
#include "seqcmd/SeqCmdContext.h"

namespace {

// The host data file tokenizer with a blank as separator: the text before the first blank, the
// rest without its leading white space.
std::string NextWord(std::string& line) {
    const size_t blank = line.find(' ');
    std::string word;
    if (blank == std::string::npos) {
        word = line;
        line.clear();
    } else {
        word = line.substr(0, blank);
        size_t rest = blank + 1;
        while (rest < line.size() &&
               (line[rest] == ' ' || line[rest] == '\t' || line[rest] == '\r' || line[rest] == '\n'))
            ++rest;
        line.erase(0, rest);
    }
    return word;
}

void DropLeadingBlanks(std::string& text) {
    size_t n = 0;
    while (n < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
    text.erase(0, n);
}

}  // namespace

// The default folder is kept without its trailing "/", so that the joined path has a single one.
CSeqCmdChangeDatafile::CSeqCmdChangeDatafile(CSeqCmdContext& context)
    : m_context(context), m_folder(context.DataFolder()), m_samples(DefaultSamples()) {
    m_mnemonic = "VDPDF";
    m_displayName = "Change Datafile";
}

datafile::stDATAFILE_DESC CSeqCmdChangeDatafile::DefaultSamples() {
    datafile::stDATAFILE_DESC set;
    for (datafile::stSAMPLE_DESC& s : set.samples) {
        s.name.clear();
        s.second = 1.0;
        s.thickness_mm = 1.0;
    }
    return set;
}

std::string CSeqCmdChangeDatafile::FullPath() const { return m_folder + "/" + m_fileName; }

void CSeqCmdChangeDatafile::LogError(const char* operation, const std::string& message) const {
    m_context.LogError(2, std::string("CChangeDatafileSeqCmd::") + operation, message);
}

int CSeqCmdChangeDatafile::EditSeqCommand() {
    stCHANGE_DATAFILE_PARAMS params{m_folder, m_fileName, m_title, m_fileAction, m_samples};
    if (m_context.Editors()->EditChangeDatafile(params) != kEditorOk) return kEditorCancelled;
    m_folder = params.folder;
    m_fileName = params.fileName;
    m_title = params.title;
    m_fileAction = params.fileAction;
    m_samples = params.samples;
    return kEditorOk;
}

std::string CSeqCmdChangeDatafile::GetEditorString() {
    if (m_fileAction != kActionNew && m_fileAction != kActionAppend) {
        LogError("GetEditorString", "Unknown File Action");
        m_fileAction = kActionNew;
    }
    const char* action = m_fileAction == kActionAppend ? "Change Datafile" : "New Datafile";
    return std::string(action) + " \"" + FullPath() + "\" \"" + m_title + "\"";
}

std::string CSeqCmdChangeDatafile::GetFileString() {
    return m_mnemonic + " \"" + FullPath() + "\"" + plat::Format(" %d", m_fileAction);
}

int CSeqCmdChangeDatafile::ParseCommandString(const std::string& line) {
    return Parse(line) == ParseEnd::Accepted ? 0 : 1;
}

CSeqCmdChangeDatafile::ParseEnd CSeqCmdChangeDatafile::Parse(const std::string& line) {
    std::string rest = line;
    const std::string mnemonic = NextWord(rest);
    if (!plat::EqualsNoCase(mnemonic, m_mnemonic)) {
        LogError("ParseCommandString", "Incorrect command mnemonic");
        return ParseEnd::WordsRefused;
    }

    std::string path;
    const bool quoted = rest.find('"') != std::string::npos;
    if (const size_t open = rest.find('"'); open != std::string::npos) {
        const size_t close = rest.find('"', open + 1);
        if (close == std::string::npos) {
            // Taking the rest of the line would make the action word part of the file name.
            LogError("ParseCommandString", "Unterminated quote in file path: " + rest.substr(open));
            m_folder.clear();
            m_fileName.clear();
            return ParseEnd::WordsRefused;
        } else {
            path = rest.substr(open + 1, close - open - 1);
            rest.erase(0, close + 1);
        }
    } else {
        path = NextWord(rest);
    }

    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        LogError("ParseCommandString", "Invalid File path: " + path);
        m_folder.clear();
        m_fileName = path;
        return ParseEnd::WordsRefused;
    }

    int action = kActionAppend;
    DropLeadingBlanks(rest);
    if (!rest.empty()) {
        const std::string word = NextWord(rest);
        // An unquoted path with a blank leaves its second part here; read as a number it would
        // name a file of the first part, which loading would create.
        const std::optional<int> number = seqcmd::WholeNumber(word);
        if (!number) {
            LogError("ParseCommandString", "File action \"" + word + "\" after the path " + path + " is not a number" +
                                               (quoted ? std::string(" (0 new file, 1 append)")
                                                       : std::string("; put a path with blanks in double quotes")));
            return ParseEnd::WordsRefused;
        }
        action = std::min(*number, kActionAppend);
    }
    m_fileName = path.substr(slash + 1);
    m_folder = path.substr(0, slash);
    m_fileAction = action;

    if (m_fileName.empty()) {
        // Only the folder: the line of a new object, whose file is not chosen yet. A folder is no
        // data file, so there is nothing to check or create; the run reports it.
        m_title.clear();
        m_samples = DefaultSamples();
        return ParseEnd::Accepted;
    }

    IDatafileOwner* owner = m_context.Owner();
    if (!owner) {
        LogError("ParseCommandString", "No option to check the data file " + FullPath());
        return ParseEnd::FileRefused;
    }
    std::string whyForeign;
    switch (owner->CheckDatafile(FullPath(), m_samples, whyForeign)) {
        case DatafileCheckResult::Valid:
            m_title = m_samples.title;
            owner->SetSamples(m_samples);
            return ParseEnd::Accepted;
        case DatafileCheckResult::Missing:
            m_samples = DefaultSamples();
            m_title = m_samples.title = "Default Title";
            if (owner->CreateDatafile(FullPath(), m_samples) == DatafileCreateResult::Created)
                return ParseEnd::Accepted;
            LogError("ParseCommandString", "Could not create the data file " + FullPath());
            return ParseEnd::FileRefused;
        case DatafileCheckResult::Foreign:
            LogError("ParseCommandString", "Not a data file of this option: " + FullPath() + " (" + whyForeign + ")");
            return ParseEnd::FileRefused;
    }
    return ParseEnd::FileRefused;
}

int CSeqCmdChangeDatafile::RunSequenceMeasurement(const std::string& params) {
    std::string line = m_mnemonic + " " + params;
    if (line.size() > kMaxRunLine) line.resize(kMaxRunLine);
    // A file the parse could not check or make is left to the option's switching, which refuses
    // it itself; a line whose words were refused names no file, so nothing is switched.
    const ParseEnd parsed = Parse(line);

    if (m_fileName.empty()) {
        m_context.LogError(2, "CSeqCmdChangeDatafile::RunSequenceMeasurement",
                           "Unable to change datafile: no file chosen.");
        m_context.SetHoldoffState(-1);
        return 0;
    }
    if (parsed == ParseEnd::WordsRefused) {
        m_context.LogError(2, "CSeqCmdChangeDatafile::RunSequenceMeasurement", "Unable to change datafile.");
        m_context.SetHoldoffState(-1);
        return 0;
    }

    const std::string path = FullPath();
    DatafileChangeResult result = DatafileChangeResult::NotChanged;
    if (IDatafileOwner* owner = m_context.Owner()) {
        if (m_fileAction == kActionAppend)
            result = owner->ChangeDatafile(path);
        else if (m_fileAction == kActionNew)
            result = owner->ChangeDatafileNew(path);
    }
    if (result != DatafileChangeResult::Changed)
        m_context.LogError(2, "CSeqCmdChangeDatafile::RunSequenceMeasurement", "Unable to change datafile.");
    m_context.SetHoldoffState(-1);
    return 0;
}

void CSeqCmdChangeDatafile::CopyParamsFrom(const CSeqCmd_Base& source) {
    if (typeid(source) != typeid(*this)) return;
    const auto& other = static_cast<const CSeqCmdChangeDatafile&>(source);
    m_fileAction = other.m_fileAction;
    m_fileName = other.m_fileName;
    m_title = other.m_title;
    m_folder = other.m_folder;
    m_samples = other.m_samples;
}
