// The option's data file: selection from the control panel, the two changes a sequence can ask
// for, numbered new names, the default file and the row append every result goes through.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "datafile/MeasureId.h"
#include "datafile/QualityFile.h"
#include "datafile/RowAppend.h"
#include "option/CResistOption.h"
#include "option/ControlPanel.h"
#include "option/RawFileAccess.h"
#include "option/SampleDialogPort.h"
#include "platform/Ports.h"
#include "platform/Strings.h"

using datafile::stDATAFILE_DESC;

namespace {

constexpr const char* kCaption = "Resistra Option";
constexpr const char* kDefaultDatafileName = "VDPdefault2.dat";
constexpr const char* kLockedText = "Unable to change Datafile while a sequence is Locked or Running.";
constexpr const char* kNotDataFileText = "Selected file is not in the proper format.\nPlease select a different file.";
constexpr const char* kCreateFailedText = "Unable to create datafile.\n";
constexpr int kLastNumber = 100000;

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasContent(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

// "_" followed by exactly five digits at the end of `stem`: their value, else -1.
int TrailingNumber(const std::string& stem) {
    if (stem.size() < 6 || stem[stem.size() - 6] != '_') return -1;
    int n = 0;
    for (size_t i = stem.size() - 5; i < stem.size(); ++i) {
        if (stem[i] < '0' || stem[i] > '9') return -1;
        n = n * 10 + (stem[i] - '0');
    }
    return n;
}

// The sample set a sequence starts a new file with when the requested one has none to give.
stDATAFILE_DESC BlankSamples(const std::string& title) {
    stDATAFILE_DESC set;
    set.title = title;
    for (datafile::stSAMPLE_DESC& s : set.samples) {
        s.name.clear();
        s.second = 1.0;
        s.thickness_mm = 1.0;
    }
    return set;
}

// Sample names never carry a comma: the header records could not hold it. Nor does any text of
// the set carry a NUL, CR or LF, which would break the header's lines (a blank takes their place).
stDATAFILE_DESC WithoutCommas(stDATAFILE_DESC set) {
    datafile::MakeOneLine(set.title);
    for (datafile::stSAMPLE_DESC& s : set.samples) {
        s.name.erase(std::remove(s.name.begin(), s.name.end(), ','), s.name.end());
        datafile::MakeOneLine(s.name);
    }
    return set;
}

// Creates path only when nothing is there: 0, EEXIST when taken, or the errno of the failure.
int CreateExclusive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

}  // namespace

std::string CResistOption::DefaultDatafile() const {
    return GetDataDirectory(m_links.host) + "/" + kDefaultDatafileName;
}

stDATAFILE_DESC CResistOption::NewFilePrefill() { return BlankSamples("default name"); }

stDATAFILE_DESC CResistOption::Samples() const {
    std::lock_guard<std::recursive_mutex> lock(m_datafileLock);
    return m_samples;
}

void CResistOption::SetSamples(const stDATAFILE_DESC& samples) {
    std::lock_guard<std::recursive_mutex> lock(m_datafileLock);
    m_samples = WithoutCommas(samples);
}

// The raw files count too: a run cut short after its raw rows left its id only there. Read when
// a file is selected, not at each run, so that IV rows keep the id of the run that follows them.
int CResistOption::LastMeasureId(const std::string& path) { return datafile::LastMeasureIdWithRawFiles(path); }

void CResistOption::LogSamples(const std::string& firstLine) {
    const stDATAFILE_DESC samples = Samples();
    WriteLog(firstLine);
    for (int n = 1; n <= 3; ++n) {
        const datafile::stSAMPLE_DESC& s = samples.samples[static_cast<size_t>(n - 1)];
        WriteLog(plat::Format("  Sample[%d]: %s  thickness %f", n, s.name.c_str(), s.thickness_mm));
    }
}

void CResistOption::ReopenSampleDialog() {
    std::shared_ptr<ISampleDialogPort> port = m_links.ports->samples;
    if (!port->IsEditOpen(*this)) return;
    port->CloseEdit(*this);
    port->OpenEdit(*this);
}

SampleDialogResult CResistOption::EditNewFileSamples(stDATAFILE_DESC& samples) {
    std::optional<stDATAFILE_DESC> entered = m_links.ports->samples->RunNewFile(NewFilePrefill());
    if (!entered) return SampleDialogResult::Cancelled;
    samples = WithoutCommas(*entered);
    return SampleDialogResult::Ok;
}

// ---- control panel ----

void CResistOption::SelectDatafile() {
    if (SequenceLocked()) {
        plat::MessageBox(kLockedText, kCaption, plat::MB_OK | plat::MB_ICONERROR);
        return;
    }
    plat::FileDialogRequest request;
    request.open = true;
    request.title = "Select a Data File";
    request.defaultExtension = "dat";
    request.filter = "Data files (*.dat)|*.dat|All files (*.*)|*.*|";
    request.flags = plat::OFN_HIDEREADONLY | plat::OFN_NOCHANGEDIR;
    request.initialFolder = GetDataDirectory(m_links.host) + "/";
    request.initialName = "*.dat";
    std::string preset = GetDatafile();
    if (preset.empty()) preset = m_dataLocation.Load();
    if (!preset.empty()) {
        request.initialFolder = plat::FolderPart(preset);
        request.initialName = plat::FileNamePart(preset);
    }

    std::shared_ptr<ISampleDialogPort> samplesDialog = m_links.ports->samples;
    for (;;) {
        const std::optional<std::string> chosen = plat::GetFileDialogPort().Show(request);
        if (!chosen) return;
        const std::string path = *chosen;

        if (PathExists(path)) {
            bool valid = false;
            {
                std::lock_guard<std::recursive_mutex> lock(m_datafileLock);
                valid = m_fileHeader.VerifySignature(path) == datafile::HeaderResult::Ok;
                if (valid) {
                    m_fileHeader.ExtractSample(path);
                    m_fileHeader.GetSamples(m_samples);
                }
            }
            if (!valid) {
                plat::MessageBox(kNotDataFileText, path, plat::MB_OK | plat::MB_ICONWARNING | plat::MB_TASKMODAL);
                continue;
            }
            if (samplesDialog->IsEditOpen(*this)) samplesDialog->CloseEdit(*this);
            samplesDialog->OpenEdit(*this);
            TakeSelectedFile(path, LastMeasureId(path));
            return;
        }

        std::optional<stDATAFILE_DESC> entered = samplesDialog->RunNewFile(NewFilePrefill());
        if (!entered) return;
        const stDATAFILE_DESC samples = WithoutCommas(*entered);
        datafile::HeaderResult written = datafile::HeaderResult::Ok;
        {
            std::lock_guard<std::recursive_mutex> lock(m_datafileLock);
            m_fileHeader.ClearHeader();
            m_fileHeader.InitHeader(samples);
            written = m_fileHeader.WriteHeaderNoPrompt(path);
        }
        if (written != datafile::HeaderResult::Ok) {
            plat::MessageBox(kCreateFailedText, path, plat::MB_OK | plat::MB_ICONERROR | plat::MB_TASKMODAL);
            continue;
        }
        // The table takes the entered set only with its file, so that it keeps describing the
        // selected file when the creation fails and the user gives up.
        SetSamples(samples);
        if (samplesDialog->IsEditOpen(*this)) samplesDialog->CloseEdit(*this);
        // Raw files of that name may be left from an earlier file.
        TakeSelectedFile(path, LastMeasureId(path));
        return;
    }
}

void CResistOption::TakeSelectedFile(const std::string& path, int measureId) {
    SetDatafile(path);
    m_dataLocation.Save(path);
    if (!m_menusEnabled) EnableMenus();
    LogSamples("Changing Datafile to: " + path);
    m_panel.ShowDatafile(path);
    SetMeasureId(measureId);
}

// ---- sequence changes ----

DatafileChangeResult CResistOption::ChangeDatafile(const std::string& path) {
    if (!PathExists(path)) return DatafileChangeResult::NotChanged;
    {
        std::lock_guard<std::recursive_mutex> lock(m_datafileLock);
        if (m_fileHeader.VerifySignature(path) != datafile::HeaderResult::Ok) return DatafileChangeResult::NotChanged;
        SetDatafile(path);
        m_fileHeader.ExtractSample(path);
        m_fileHeader.GetSamples(m_samples);
    }
    // The panel shows a sequence's file as it shows one the user chose, "View" included.
    m_panel.ShowDatafile(path);
    ReopenSampleDialog();
    LogSamples("Sequence Changing Datafile to: " + path);
    SetMeasureId(LastMeasureId(path));
    return DatafileChangeResult::Changed;
}

DatafileChangeResult CResistOption::ChangeDatafileNew(const std::string& path) {
    stDATAFILE_DESC samples;
    if (PathExists(path)) {
        samples = BlankSamples("");
        CheckDatafile(path, samples);
    } else {
        m_dataFileEnv.LogError(2, "CResistOption::ChangeDatafileNew", "File path does not exist: " + path);
        samples = BlankSamples("Default Title");
    }
    // The number is taken by creating its file, so that no other writer (another host, another
    // sequence) can start the same file meanwhile.
    const stNEW_FILE taken = TakeNewFile(path);
    int measureId = 0;
    switch (taken.status) {
        case NewFileStatus::Taken:
            if (CreateDatafile(taken.path, samples) != DatafileCreateResult::Created) {
                ::unlink(taken.path.c_str());
                return DatafileChangeResult::NotChanged;
            }
            // Raw files of that name may be left from an earlier file.
            measureId = LastMeasureId(taken.path);
            break;
        case NewFileStatus::AllTaken:
            // GenerateNewFile said it appends to the last one: writing a new header there would
            // wipe that file's rows.
            if (CheckDatafile(taken.path, samples) != DatafileCheckResult::Valid)
                return DatafileChangeResult::NotChanged;
            measureId = LastMeasureId(taken.path);
            break;
        case NewFileStatus::Failed:
            m_dataFileEnv.LogError(2, "CResistOption::ChangeDatafileNew",
                                   plat::Format("Error %s occurred while creating new data file %s",
                                                plat::ErrorCauseText(taken.error).c_str(), taken.path.c_str()));
            return DatafileChangeResult::NotChanged;
    }
    const std::string target = taken.path;

    SetDatafile(target);
    m_panel.ShowDatafile(target);
    SetSamples(samples);
    ReopenSampleDialog();
    LogSamples("Sequence Changing Datafile to: " + path);
    SetMeasureId(measureId);
    return DatafileChangeResult::Changed;
}

CResistOption::stNUMBERED_NAME CResistOption::NextFreeNumber(const std::string& stem, int first,
                                                             const std::function<bool(const std::string&)>& exists) {
    stNUMBERED_NAME result{stem + plat::Format("_%.5d.dat", kLastNumber), false};
    for (int n = first; n <= kLastNumber; ++n) {
        std::string candidate = stem + plat::Format("_%.5d.dat", n);
        if (!exists(candidate)) return {std::move(candidate), true};
        result.path = std::move(candidate);
    }
    return result;
}

std::string CResistOption::GenerateNewFile(const std::string& path) {
    return NumberedFile(path, [](const std::string& candidate) { return PathExists(candidate); }).path;
}

CResistOption::stNEW_FILE CResistOption::TakeNewFile(const std::string& path) {
    int failure = 0;
    // A name counts as taken when it cannot be created exclusively; any other failure than
    // "exists" ends the search, since the next number would fail the same way.
    auto taken = [&failure](const std::string& candidate) {
        if (failure != 0) return false;
        const int err = CreateExclusive(candidate);
        if (err == EEXIST) return true;
        failure = err;
        return false;
    };
    stNEW_FILE result = NumberedFile(path, taken);
    if (failure != 0) {
        result.status = NewFileStatus::Failed;
        result.error = failure;
    }
    return result;
}

CResistOption::stNEW_FILE CResistOption::NumberedFile(const std::string& path,
                                                      const std::function<bool(const std::string&)>& taken) {
    const size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!IsFolder(folder)) {
        const std::string moved = GetDataDirectory(m_links.host) + "/" + name;
        m_dataFileEnv.LogError(
            2, "CResistOption::GenerateNewFile",
            "Folder \"" + folder + "\" does not exist, " + "creating file at default folder: " + moved);
        folder = GetDataDirectory(m_links.host);
    }

    std::string stem = name;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos) stem.erase(dot);
    int n = TrailingNumber(stem);
    if (n >= 0) stem.erase(stem.size() - 6);
    const std::string base = folder + "/" + stem;

    std::string candidate;
    if (n < 0) {
        candidate = base + ".dat";
        n = 0;
    } else {
        candidate = base + plat::Format("_%.5d.dat", n);
    }
    if (!taken(candidate)) return {candidate, NewFileStatus::Taken, 0};

    stNUMBERED_NAME next = NextFreeNumber(base, n + 1, taken);
    if (!next.found) {
        m_dataFileEnv.LogError(2, "CResistOption::GenerateNewFile",
                               "Could not find a new file. Appending to " + next.path);
        return {next.path, NewFileStatus::AllTaken, 0};
    }
    return {next.path, NewFileStatus::Taken, 0};
}

DatafileCheckResult CResistOption::CheckDatafile(const std::string& path, stDATAFILE_DESC& samples,
                                                 std::string& whyForeign) {
    if (!PathExists(path)) return DatafileCheckResult::Missing;
    std::lock_guard<std::recursive_mutex> lock(m_datafileLock);
    if (m_sequenceHeader.VerifySignature(path) != datafile::HeaderResult::Ok) {
        whyForeign = m_sequenceHeader.Rejection();
        return DatafileCheckResult::Foreign;
    }
    m_sequenceHeader.ExtractSample(path);
    m_sequenceHeader.GetSamples(samples);
    return DatafileCheckResult::Valid;
}

DatafileCreateResult CResistOption::CreateDatafile(const std::string& path, const stDATAFILE_DESC& samples) {
    std::lock_guard<std::recursive_mutex> lock(m_datafileLock);
    m_sequenceHeader.ClearHeader();
    m_sequenceHeader.InitHeader(WithoutCommas(samples));
    return m_sequenceHeader.WriteHeaderNoPrompt(path) == datafile::HeaderResult::Ok ? DatafileCreateResult::Created
                                                                                    : DatafileCreateResult::Failed;
}

// ---- writing rows ----

int CResistOption::CreateDefaultDatafile(const std::string& path) {
    m_dataFileEnv.LogError(1, "CResistOption::CreateDefaultDatafile",
                           plat::Format("Data file is missing!, using default: \"%s\"\n", path.c_str()));
    return PrepareDefaultDatafile(path);
}

int CResistOption::PrepareDefaultDatafile(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(m_datafileLock);
    // An earlier fallback's rows stay: a new header would truncate them.
    if (HasContent(path)) return 0;
    m_fileHeader.ClearHeader();
    m_fileHeader.InitHeader(m_samples);
    if (m_samples.title.empty()) m_fileHeader.m_Title = datafile::kResistraDefaultTitle;
    if (m_fileHeader.WriteHeaderNoPrompt(path) == datafile::HeaderResult::Ok) return 0;
    // A header cut short (a full disk) would pass for content next time and take rows.
    if (!IsFolder(path)) ::unlink(path.c_str());
    return 1;
}

namespace {

// Why a file took no row, in the words the error log shows; `noun` names the kind of file.
std::string RefusalText(const std::string& path, const datafile::stAPPEND_RESULT& r,
                        const std::string& noun = "data file") {
    using datafile::AppendStatus;
    const std::string quoted = "\"" + path + "\"";
    std::string Noun = noun;
    Noun[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Noun[0])));
    switch (r.status) {
        case AppendStatus::Refused:
            if (r.error == 0) return Noun + " " + quoted + " is not a regular file";
            if (r.error == EACCES || r.error == EPERM || r.error == EROFS)
                return Noun + " " + quoted + " is read-only: " + plat::ErrorCauseText(r.error);
            return Noun + " " + quoted + " refuses writes: " + plat::ErrorCauseText(r.error);
        case AppendStatus::WriteFailed:
            return "Error " + plat::ErrorCauseText(r.error) + " occurred while appending to " + noun + " " + quoted +
                   ", which keeps its rows before";
        case AppendStatus::LeftPartial:
            return "Error " + plat::ErrorCauseText(r.error) + " occurred while appending to " + noun + " " + quoted +
                   ", which now ends in a partial row";
        case AppendStatus::Missing: return Noun + " " + quoted + (r.error == EISDIR ? " is a folder" : " is missing");
        case AppendStatus::Written: break;
    }
    return {};
}

}  // namespace

datafile::stAPPEND_RESULT CResistOption::AppendTo(const std::string& file, const std::string& row) {
    const datafile::stAPPEND_RESULT r = datafile::AppendRow(file, row);
    if (r.status == datafile::AppendStatus::Written && r.endedFragment)
        m_dataFileEnv.LogError(1, "CResistOption::WriteData",
                               "Data file \"" + file + "\" ended in an incomplete line; the row starts on a new line");
    return r;
}

RowWriteResult CResistOption::WriteData(const std::string& row) {
    // Rows come from measurement threads, dialogs and commands: one append at a time, fallback
    // included, so that a row goes to one file once.
    std::lock_guard<std::mutex> append(m_appendLock);
    std::string landed;
    return WriteDataLocked(row, landed);
}

RowWriteResult CResistOption::WriteData(const std::string& row, const std::vector<datafile::stQUALITY_ROW>& quality) {
    std::lock_guard<std::mutex> append(m_appendLock);
    std::string landed;
    const RowWriteResult r = WriteDataLocked(row, landed);
    if (r == RowWriteResult::Written) AppendQualityBeside(landed, quality);
    return r;
}

void CResistOption::AppendQualityRows(const std::vector<datafile::stQUALITY_ROW>& rows) {
    std::lock_guard<std::mutex> append(m_appendLock);
    const std::string file = GetDatafile();
    if (!file.empty()) AppendQualityBeside(file, rows);
}

void CResistOption::AppendQualityBeside(const std::string& dataFile, const std::vector<datafile::stQUALITY_ROW>& rows) {
    if (rows.empty()) return;
    const std::string path = datafile::QualityFilePath(dataFile);
    const datafile::stAPPEND_RESULT r = datafile::AppendQualityRows(path, rows);
    if (r.status == datafile::AppendStatus::Written) return;
    // The data row is in its file; only the judgement of it is missing.
    std::string why = r.error != 0 ? plat::ErrorCauseText(r.error) : "not a regular file";
    if (r.status == datafile::AppendStatus::LeftPartial) why += ", and the file now ends in a partial row";
    const std::string text = plat::Format("Quality rows of measure id %d not written to \"%s\": %s",
                                          rows.front().measure_id, path.c_str(), why.c_str());
    WriteLog(text);
    m_dataFileEnv.LogError(1, "CResistOption::WriteData", text);
}

RowWriteResult CResistOption::WriteDataLocked(const std::string& row, std::string& landed) {
    std::string file = GetDatafile();
    if (file.empty()) {
        file = DefaultDatafile();
        SetDatafile(file);
        WriteLog("Warning: No data filename given, appending to VDPdefault2.dat");
    }
    const datafile::stAPPEND_RESULT first = AppendTo(file, row);
    if (first.status == datafile::AppendStatus::Written) {
        landed = file;
        return RowWriteResult::Written;
    }

    // From here on the row is either in the default file or named in the error log, once.
    const std::string fallback = DefaultDatafile();
    const std::string lost = "Row not written to any data file (" + datafile::RowLabel(row) + "): ";
    if (first.status == datafile::AppendStatus::Missing) {
        if (CreateDefaultDatafile(fallback) != 0) {
            m_dataFileEnv.LogError(2, "CResistOption::WriteData", lost + "the default file could not be made");
            return RowWriteResult::Failed;
        }
    } else {
        const std::string why = RefusalText(file, first);
        if (file == fallback) {
            m_dataFileEnv.LogError(2, "CResistOption::WriteData", lost + why);
            return RowWriteResult::Failed;
        }
        m_dataFileEnv.LogError(2, "CResistOption::WriteData",
                               plat::Format("%s, using default: \"%s\"", why.c_str(), fallback.c_str()));
        if (PrepareDefaultDatafile(fallback) != 0) {
            m_dataFileEnv.LogError(2, "CResistOption::WriteData", lost + "the default file could not be made");
            return RowWriteResult::Failed;
        }
    }

    const datafile::stAPPEND_RESULT second = AppendTo(fallback, row);
    if (second.status != datafile::AppendStatus::Written) {
        if (second.status == datafile::AppendStatus::Missing || second.status == datafile::AppendStatus::Refused)
            m_dataFileEnv.LogError(2, "CResistOption::WriteData", "Error: Can't open default file");
        m_dataFileEnv.LogError(2, "CResistOption::WriteData", lost + RefusalText(fallback, second));
        return RowWriteResult::Failed;
    }
    SetDatafile(fallback);
    m_panel.ShowDatafile(fallback);
    landed = fallback;
    return RowWriteResult::Written;
}

bool CResistOption::ReportRawAppend(const char* noun, const std::string& path, const datafile::stAPPEND_RESULT& r,
                                    std::size_t rows) {
    std::lock_guard<std::mutex> lock(m_rawReportLock);
    if (r.status == datafile::AppendStatus::Written) {
        if (r.endedFragment)
            m_dataFileEnv.LogError(
                1, "CResistOption::WriteRaw",
                std::string(noun) + " \"" + path + "\" ended in an incomplete line; the rows start on a new line");
        m_rawFailures.erase(path);
        return true;
    }
    // A run writes raw rows at every configuration: a file that keeps failing is named once.
    const std::pair<datafile::AppendStatus, int> failure{r.status, r.error};
    const auto known = m_rawFailures.find(path);
    if (known != m_rawFailures.end() && known->second == failure) return false;
    m_rawFailures[path] = failure;
    m_dataFileEnv.LogError(2, "CResistOption::WriteRaw",
                           plat::Format("%s; %zu row%s not written (further rows that fail alike are not reported)",
                                        RefusalText(path, r, noun).c_str(), rows, rows == 1 ? "" : "s"));
    return false;
}

bool CResistOption::AppendRawRows(const std::vector<std::string>& rows) {
    const std::string path = RawFilePathFor(*this);
    return ReportRawAppend("raw file", path, datafile::AppendRawRows(m_rawFile, path, DataMap().ColumnTitles(), rows),
                           rows.size());
}

bool CResistOption::AppendIvRawRows(const std::vector<std::string>& rows) {
    // The sweeps' rows may come with their line end.
    std::vector<std::string> lines = rows;
    for (std::string& line : lines)
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::string path = IvRawFilePathFor(*this);
    return ReportRawAppend("IV raw file", path, datafile::AppendIvRawRows(path, lines), lines.size());
}

RowWriteResult CResistOption::WriteComment(const std::string& text) {
    return WriteData(datafile::CDataFileHeader::CommentRow(text));
}
