#include "tests/fuzz/FuzzSeqCmdEntries.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "seqcmd/CSeqCmdChangeDatafile.h"
#include "seqcmd/CSeqCmdDatafileComment.h"
#include "seqcmd/SeqCmdContext.h"
#include "tests/fuzz/FuzzCheck.h"

namespace datafile::fuzz {

namespace {

// Answers every check the same way for one input: 0 missing (creation succeeds), 1 missing
// (creation fails), 2 foreign, 3 valid. Touches no file.
class InputOwner : public IDatafileOwner {
public:
    explicit InputOwner(int mode) : m_mode(mode) {}
    DatafileChangeResult ChangeDatafile(const std::string&) override {
        // The comma operator counts the call and then yields the result.
        return ++changes, DatafileChangeResult::Changed;
    }
    DatafileChangeResult ChangeDatafileNew(const std::string&) override {
        return ++changes, DatafileChangeResult::Changed;
    }
    DatafileCheckResult CheckDatafile(const std::string&, stDATAFILE_DESC& samples, std::string&) override {
        // Only a valid file fills in a title, and it differs from the default one, so the check in
        // CreateDatafile can tell the two apart.
        if (m_mode == 3) samples.title = "From file";
        return m_mode == 3   ? DatafileCheckResult::Valid
               : m_mode == 2 ? DatafileCheckResult::Foreign
                             : DatafileCheckResult::Missing;
    }
    DatafileCreateResult CreateDatafile(const std::string&, const stDATAFILE_DESC& samples) override {
        // A new file has to be created from the default description; one left over from a checked
        // file would fail here.
        FUZZ_CHECK(samples.title == "Default Title");
        return m_mode == 1 ? DatafileCreateResult::Failed : DatafileCreateResult::Created;
    }
    SampleDialogResult EditNewFileSamples(stDATAFILE_DESC&) override { return SampleDialogResult::Cancelled; }
    stDATAFILE_DESC Samples() const override { return {}; }
    void SetSamples(const stDATAFILE_DESC&) override {}
    RowWriteResult WriteData(const std::string& row) override {
        rows.push_back(row);
        return RowWriteResult::Written;
    }
    int changes = 0;
    std::vector<std::string> rows;

private:
    int m_mode;
};

}  // namespace

int FuzzChangeDatafileParser(const std::uint8_t* data, std::size_t size) {
    // The byte that picks the mode stays part of the text, so both come from the same input.
    const int mode = size > 0 ? data[0] % 4 : 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    InputOwner owner(mode);
    CSeqCmdContext context;
    context.SetOwner(&owner);

    // The text is tried as it is and behind the command word, so the fuzzer reaches the path
    // parsing without having to find that word itself.
    for (const std::string& line : {text, "VDPDF " + text}) {
        CSeqCmdChangeDatafile cmd(context);
        // The line of an untouched command, against which a refused line is compared below.
        const std::string before = cmd.GetFileString();
        const int result = cmd.ParseCommandString(line);
        FUZZ_CHECK(result == 0 || result == 1);
        FUZZ_CHECK(cmd.FileAction() <= 1);
        if (result == 0) {
            // Only a line of a bare folder is accepted without asking the owner.
            FUZZ_CHECK(cmd.FileName().empty() || (mode != 1 && mode != 2));
            const std::string fileLine = cmd.GetFileString();
            FUZZ_CHECK(fileLine.rfind("VDPDF \"", 0) == 0);
            // The path is written between quotes, and a quote inside it would end it early on the
            // next load.
            FUZZ_CHECK(cmd.FileName().find('"') == std::string::npos && cmd.Folder().find('"') == std::string::npos);
            // What the file line holds loads again into the same line.
            CSeqCmdChangeDatafile again(context);
            FUZZ_CHECK(again.ParseCommandString(fileLine) == 0);
            FUZZ_CHECK(again.GetFileString() == fileLine);
            FUZZ_CHECK(again.FileAction() == cmd.FileAction());
            FUZZ_CHECK(cmd.FullPath().find('/', 1) != std::string::npos);
        } else if (cmd.Folder().empty()) {
            // A path without a folder has no "/" after its first character.
            FUZZ_CHECK(cmd.FileName().find('/', 1) == std::string::npos);
        } else if (line.rfind("VDPDF ", 0) != 0 && line.rfind("vdpdf ", 0) != 0 && line.find(' ') > 5) {
            // Another first word is rejected before anything is read.
            FUZZ_CHECK(cmd.GetFileString() == before);
        }
        // The editor line settles every action on 0 or 1.
        const std::string editor = cmd.GetEditorString();
        FUZZ_CHECK(cmd.FileAction() == 0 || cmd.FileAction() == 1);
        FUZZ_CHECK(editor.rfind(cmd.FileAction() == 1 ? "Change Datafile \"" : "New Datafile \"", 0) == 0);
    }

    // A run parses into the prototype and switches at most once.
    CSeqCmdChangeDatafile prototype(context);
    // The loop above may already have counted changes, and only those of the run matter here.
    owner.changes = 0;
    FUZZ_CHECK(prototype.RunSequenceMeasurement(text) == 0);
    FUZZ_CHECK(owner.changes <= 1);
    return 0;
}

int FuzzDatafileCommentParser(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    InputOwner owner(0);
    CSeqCmdContext context;
    context.SetOwner(&owner);

    CSeqCmdDatafileComment cmd(context);
    // Any text is a valid comment, even an empty one, so there is no refusal to handle.
    FUZZ_CHECK(cmd.ParseCommandString(text) == 0);
    const std::string& comment = cmd.Comment();
    FUZZ_CHECK(comment.size() <= CSeqCmdDatafileComment::kMaxComment);
    FUZZ_CHECK(comment.find('\n') == std::string::npos);
    // The comment must be one unbroken piece of the input: it may be cut, but not altered.
    FUZZ_CHECK(text.find(comment) != std::string::npos);
    FUZZ_CHECK(cmd.GetFileString() == "VDPCO " + comment);
    FUZZ_CHECK(cmd.GetEditorString() == "Datafile Comment: \"" + comment + "\"");
    CSeqCmdDatafileComment again(context);
    again.ParseCommandString(cmd.GetFileString());
    FUZZ_CHECK(again.Comment() == comment);

    // A run writes exactly the parameters' comment, once.
    CSeqCmdDatafileComment prototype(context);
    FUZZ_CHECK(prototype.RunSequenceMeasurement(text) == 0);
    FUZZ_CHECK(owner.rows.size() == 1);
    // A run receives the parameters without the command word, so the text is cut directly. Empty
    // parameters write "VDPCO" instead of an empty row.
    FUZZ_CHECK(owner.rows[0] == (text.empty() ? "VDPCO" : CSeqCmdDatafileComment::CutComment(text)));
    return 0;
}

}  // namespace datafile::fuzz
