/*
 * Builds the text header of a data file, writes it to a new file, and recognises such files again
 * by their "BYAPP" line. The header is first composed as one string from the members and the
 * environment's texts, then written in one go. Reading goes line by line through NextToken and
 * compares the application name and two versions with the members, so these must be set before
 * either direction is used. File errors are logged through the environment, while a file that
 * merely fails the signature test only leaves its reason in Rejection().
 */
#include "datafile/DataFileHeader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "datafile/ColumnTitles.h"
#include "datafile/LineReader.h"
#include "datafile/RowAppend.h"
#include "datafile/TextScan.h"
#include "platform/Files.h"
#include "platform/Strings.h"

namespace datafile {

// The header's extern declaration gives this constant external linkage; without that include a
// const pointer would be local to this source file.
const char* const kMakerNoticeLine = "; Copyright (c) Halden. All rights reserved.";

namespace {

constexpr const char* kCrLf = "\r\n";

// A title, a sample name or a map title with a NUL, CR or LF in it still makes one line.
void AddLine(std::string& out, const std::string& line) {
    out += OneLineText(line);
    out += kCrLf;
}

// The value of an INFO record: header records have no quoting, so a comma in a value (a firmware
// text "RBM 4.07, beta") would make a fourth field. Commas are dropped, as in sample names.
std::string InfoValue(std::string value) {
    value.erase(std::remove(value.begin(), value.end(), ','), value.end());
    return value;
}

// errno of a failed stdio call, never 0 (some failures leave errno untouched).
int FileErrno() { return errno != 0 ? errno : EIO; }

// Returns 0 or an errno value. Empty text counts as success, which is how an absent optional
// record passes. The data may still sit in the stream's buffer on return, so a full disk can show
// up only at the flush or close.
int WriteText(std::FILE* file, const std::string& text) {
    // Cleared first so that FileErrno cannot report a value left by an earlier call.
    errno = 0;
    if (text.empty()) return 0;
    if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) return FileErrno();
    return 0;
}

}  // namespace

// tm counts months from 0 and years from 1900: tm_mon 2, tm_mday 7, tm_year 124 gives "3/7/2024".
std::string FormatHostDate(const std::tm& local) {
    return plat::Format("%d/%d/%d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
}

std::string FormatHostTime(const std::tm& local) {
    const plat::stHOUR12 h = plat::TwelveHour(local.tm_hour);
    return plat::Format("%d:%02d %s", h.hour, local.tm_min, h.suffix);
}

CDataFileHeader::CDataFileHeader(IDataFileEnv& env) : m_env(env) {}

CDataFileHeader::~CDataFileHeader() {
    // The column lists go first (each entry owns its list), then the members.
    m_DataTypes.clear();
}

// `line` and `token` must be different strings, because one is filled from the other. With "," as
// separator, "BYAPP, X,1" gives token "BYAPP" and leaves "X,1". White space before a separator
// stays in the token. Once the line is used up, further calls give empty tokens, so missing fields
// read as "".
void CDataFileHeader::NextToken(std::string& line, std::string& token, const char* separators) {
    const size_t at = line.find_first_of(separators);
    if (at == std::string::npos) {
        token.swap(line);
        line.clear();
        return;
    }
    token.assign(line, 0, at);
    size_t rest = at + 1;
    while (rest < line.size() && IsAsciiSpace(static_cast<unsigned char>(line[rest]))) ++rest;
    line.erase(0, rest);
}

// The last rejection text and the reserved numbers also keep their values.
void CDataFileHeader::ClearHeader() {
    m_Title.clear();
    m_FileOpenSeconds.clear();
    m_FileOpenDate.clear();
    m_FileOpenTime.clear();
    m_ReservedList1.clear();
    m_ReservedList2.clear();
    m_Info.clear();
    m_DataTypes.clear();
    m_PlotAppearances.clear();
    m_DataFilters.clear();
    m_DataAppearanceDecls.clear();
    m_DataScaleDecls.clear();
}

// Has to run before the header is written, since WriteHeader does not call it and a header without
// these texts gets no "FILEOPENTIME" line. If the local time cannot be worked out, date and time
// are left empty but the seconds are still set.
void CDataFileHeader::StampFileOpenTime() {
    const std::time_t now = m_env.Now();
    std::tm local{};
    if (::localtime_r(&now, &local) != nullptr) {
        m_FileOpenDate = FormatHostDate(local);
        m_FileOpenTime = FormatHostTime(local);
    } else {
        m_FileOpenDate.clear();
        m_FileOpenTime.clear();
    }
    // The format keeps the seconds as a signed 32-bit count.
    const auto seconds32 = static_cast<std::int32_t>(static_cast<std::int64_t>(now));
    // A count beyond 2147483647 wraps: 2147483648 is written as "-2147483648.00".
    m_FileOpenSeconds = plat::Format("%ld.00", static_cast<long>(seconds32));
}

std::string CDataFileHeader::HeaderBodyText() const {
    std::string out;
    AddLine(out, "[Header]");
    AddLine(out, "; Resistra Data File (default extension .dat)");
    AddLine(out, kMakerNoticeLine);
    AddLine(out, "TITLE," + m_Title);
    out += FileOpenTimeText();
    // ReadSignature compares these three fields exactly after splitting at commas and dropping
    // leading white space, so a comma or a leading blank in any of them would keep the file from
    // being recognised later. The record must also stay ahead of "[Data]", where the search ends.
    AddLine(out, "BYAPP," + m_AppName + "," + m_AppVersion1 + "," + m_AppVersion2);
    AddLine(out, "INFO," + InfoValue(m_env.ModuleName()) + ",RBM_MODULE_NAME");
    AddLine(out, "INFO," + InfoValue(m_env.HwVersion()) + ",RBM_HW_VERSION");
    AddLine(out, "INFO," + InfoValue(m_env.SwVersion()) + ",RBM_SOFTWARE_VERSION");
    AddLine(out, "INFO," + InfoValue(m_env.SerialNumber()) + ",RBM_SERIAL_NUMBER");
    AddLine(out, "INFO," + InfoValue(m_env.VersionText()) + ",APPNAME");
    AddLine(out, "INFO," + InfoValue(m_env.UnitSystemText()) + ",UOM");
    out += InfoRecordsText();
    AddLine(out,
            "FIELDGROUP,van der Pauw,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30");
    AddLine(out,
            "FIELDGROUP,Hall,2,3,4,5,6,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54");
    AddLine(out, "STARTUPGROUP,All");
    // Column numbers count from 1 in the order of ResultColumnTitles: 2 is the time stamp, 3 the
    // temperature. The DATATYPE records below count the same way, with 1 for the comment column.
    AddLine(out, "STARTUPAXIS,X,2,LINEAR,AUTO");
    AddLine(out, "STARTUPAXIS,Y1,3,LINEAR,AUTO");
    AddLine(out, "PLOT_APPEARANCE, ALL, HORZ_GRID_ON, VERT_GRID_ON, MARKERS_AND_LINES, ALL_LINES");
    AddLine(out, "DATATYPE,COMMENT,1");
    AddLine(out, "DATATYPE,TIME,2");
    AddLine(out, "[Data]");
    AddLine(out, ResultColumnTitleLine(m_env.UnitSystemIndex(), m_env.DataMapTitles()));
    return out;
}

int CDataFileHeader::WriteHeaderBody(std::FILE* file) { return WriteText(file, HeaderBodyText()); }

// Texts that are not set leave empty fields, so the others keep their position: seconds "100.00"
// alone gives "FILEOPENTIME,100.00,,".
std::string CDataFileHeader::FileOpenTimeText() const {
    std::string out;
    if (!m_FileOpenSeconds.empty() || !m_FileOpenDate.empty() || !m_FileOpenTime.empty()) {
        AddLine(out, "FILEOPENTIME," + m_FileOpenSeconds + "," + m_FileOpenDate + "," + m_FileOpenTime);
    }
    return out;
}

std::string CDataFileHeader::InfoRecordsText() const {
    std::string out;
    for (const stINFO& info : m_Info) AddLine(out, "INFO," + InfoValue(info.value) + "," + info.name);
    return out;
}

int CDataFileHeader::WriteFileOpenTime(std::FILE* file) { return WriteText(file, FileOpenTimeText()); }

int CDataFileHeader::WriteInfoRecords(std::FILE* file) { return WriteText(file, InfoRecordsText()); }

HeaderResult CDataFileHeader::CreateWithHeader(const std::string& path, const char* source,
                                               const std::string* new_title) {
    errno = 0;
    std::FILE* file = plat::OpenRegularStream(path, "wb");
    int cause = 0;
    if (file == nullptr) {
        cause = FileErrno();
    } else {
        // Taken before the body is built, because the TITLE record is made from m_Title. If a
        // later write fails, the new title stays.
        if (new_title != nullptr) m_Title = *new_title;
        cause = WriteHeaderBody(file);
        // The first failure is the one reported: flush runs only after a good write, and an error
        // from the close counts only when nothing failed before. The close itself runs in either
        // case, so the stream is released.
        if (cause == 0 && std::fflush(file) != 0) cause = FileErrno();
        errno = 0;
        if (std::fclose(file) != 0 && cause == 0) cause = FileErrno();
    }
    if (cause == 0) return HeaderResult::Ok;
    m_env.LogError(2, source,
                   plat::Format("Error %s occurred while creating new data file %s",
                                plat::ErrorCauseText(cause).c_str(), path.c_str()));
    return HeaderResult::FileError;
}

HeaderResult CDataFileHeader::WriteHeader(const std::string& path) {
    // The dialog edits a copy. With NoTitle the copy is dropped and the file is written with the
    // title already in m_Title.
    std::string title = m_Title;
    const TitleDialogResult answer = m_env.AskTitle(title);
    if (answer == TitleDialogResult::Cancel) return HeaderResult::Cancelled;
    // An entered title is taken only once the file exists, so a failed creation keeps the old one.
    return CreateWithHeader(path, "CDataFileHeader::WriteHeader", answer == TitleDialogResult::Ok ? &title : nullptr);
}

HeaderResult CDataFileHeader::VerifySignature(const std::string& path) {
    errno = 0;
    std::FILE* file = plat::OpenRegularStream(path, "rb");
    if (file == nullptr) {
        const int cause = FileErrno();
        m_rejection = "cannot open: " + plat::ErrorCauseText(cause);
        m_env.LogError(
            2, "CDataFileHeader::VerifySignature",
            plat::Format("Error %s occurred while verifying data file", plat::ErrorCauseText(cause).c_str()));
        return HeaderResult::FileError;
    }
    errno = 0;
    HeaderResult result = CheckSignature(file);
    // ReadSignature reports a read error as just another NotDataFile, so the stream's error flag
    // is checked afterwards. When it is set, it overrides the result and the reason, even after
    // Ok.
    if (std::ferror(file)) {
        const int cause = FileErrno();
        m_rejection = "cannot read: " + plat::ErrorCauseText(cause);
        m_env.LogError(
            2, "CDataFileHeader::VerifySignature",
            plat::Format("Error %s occurred while verifying data file", plat::ErrorCauseText(cause).c_str()));
        result = HeaderResult::FileError;
    }
    std::fclose(file);
    return result;
}

// Reads from the stream's current position, so the caller must have it at the start of the file.
// The first "BYAPP" line decides, match or not, and fields after the second version are ignored.
stSIGNATURE ReadSignature(std::FILE* file, const std::string& app, const std::string& version1,
                          const std::string& version2) {
    std::string line;
    const char* const tooLong = "a header line is longer than %zu bytes";
    switch (plat::ReadBoundedLine(file, line)) {
        case plat::LineRead::Line: break;
        case plat::LineRead::TooLong: return {HeaderResult::NotDataFile, plat::Format(tooLong, plat::kMaxLineBytes)};
        case plat::LineRead::End: return {HeaderResult::NotDataFile, "the file is empty"};
        case plat::LineRead::Error: return {HeaderResult::NotDataFile, "the file could not be read"};
    }
    if (line != "[Header]") return {HeaderResult::NotDataFile, "the first line is not \"[Header]\""};
    std::string token;
    for (;;) {
        const plat::LineRead read = plat::ReadBoundedLine(file, line);
        if (read == plat::LineRead::TooLong)
            return {HeaderResult::NotDataFile, plat::Format(tooLong, plat::kMaxLineBytes)};
        // End of file and a read error both leave the loop here and end in the 'no "BYAPP" line'
        // reason.
        if (read != plat::LineRead::Line) break;
        CDataFileHeader::NextToken(line, token, ",");
        if (token == "BYAPP") {
            std::string name, v1, v2;
            CDataFileHeader::NextToken(line, name, ",");
            CDataFileHeader::NextToken(line, v1, ",");
            CDataFileHeader::NextToken(line, v2, ",");
            if (name == app && v1 == version1 && v2 == version2) return {HeaderResult::Ok, {}};
            return {HeaderResult::NotDataFile, "written by \"" + name + " " + v1 + " " + v2 + "\", not by \"" + app +
                                                   " " + version1 + " " + version2 + "\""};
        }
        // Stops before the data rows, so a row whose first field is "BYAPP" is never taken for the
        // signature.
        if (token == "[Data]") break;
    }
    return {HeaderResult::NotDataFile, "the header has no \"BYAPP\" line"};
}

HeaderResult CDataFileHeader::CheckSignature(std::FILE* file) {
    stSIGNATURE signature = ReadSignature(file, m_AppName, m_AppVersion1, m_AppVersion2);
    // The reason is empty after Ok, so a match also wipes the text of an earlier rejection.
    m_rejection = std::move(signature.reason);
    return signature.result;
}

// The text 5 K, stable becomes "5 K, stable" with the quotes, so its comma does not split the
// comment column.
std::string CDataFileHeader::CommentRow(const std::string& text) {
    const std::string row = text.find(',') == std::string::npos ? text : "\"" + text + "\"";
    return OneLineText(row);
}

HeaderResult CDataFileHeader::WriteComment(std::FILE* file, const std::string& text) {
    const std::string line = CommentRow(text) + kCrLf;
    // Moves to the end wherever the caller last read or wrote. On a stream open for both, C also
    // requires such a positioning call between reading and writing.
    if (std::fseek(file, 0, SEEK_END) != 0) return HeaderResult::FileError;
    if (WriteText(file, line) != 0 || std::fflush(file) != 0) return HeaderResult::FileError;
    return HeaderResult::Ok;
}

// Looks only at the first token, so "[Header],x" counts as a data file here although
// ReadSignature, which compares the whole line, refuses it. A first line that is too long gives
// kFirstLineOther. The stream is left after the first line, so the caller must reposition it
// before reading from the start.
int CDataFileHeader::ClassifyFirstLine(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return kFirstLineOther;
    // Drops an error flag left by earlier use of the stream, which a successful seek does not
    // clear.
    std::clearerr(file);
    std::string line, token;
    if (plat::ReadBoundedLine(file, line) != plat::LineRead::Line) return kFirstLineOther;
    NextToken(line, token, ",");
    if (token == "[Header]" || token == "[Data]") return kFirstLineDataFile;
    if (token == "-1") return kFirstLineMinusOne;
    return kFirstLineOther;
}

}  // namespace datafile
