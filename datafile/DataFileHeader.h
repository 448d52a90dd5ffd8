#pragma once
// The header of one host data file in memory: writes a new file's header, checks whether an
// existing file was written by this option, appends comment rows.
#include <cstdio>
#include <string>
#include <vector>

#include "datafile/DataFileEnv.h"
#include "datafile/DataFileRecords.h"

namespace datafile {

// Results of the header operations.
enum class HeaderResult {
    Ok = 0,
    FileError = 116,  // opening, reading or writing a file failed
    NotDataFile = 117,  // not a data file of this option ("not in the proper format")
    Cancelled = 118,  // the user cancelled the title dialog; nothing written
};

// ClassifyFirstLine results.
constexpr int kFirstLineOther = 0;
constexpr int kFirstLineMinusOne = 1;
constexpr int kFirstLineDataFile = 2;

// The signature of a file: Ok, or NotDataFile with the reason in words.
struct stSIGNATURE {
    HeaderResult result = HeaderResult::NotDataFile;
    std::string reason;
};
// Reads the header lines of a file up to its "BYAPP" line (each line at most plat::kMaxLineBytes).
stSIGNATURE ReadSignature(std::FILE* file, const std::string& app, const std::string& version1,
                          const std::string& version2);

class CDataFileHeader {
public:
    explicit CDataFileHeader(IDataFileEnv& env);
    CDataFileHeader(const CDataFileHeader&) = delete;
    CDataFileHeader& operator=(const CDataFileHeader&) = delete;

    virtual ~CDataFileHeader();
    // Asks for the title, then creates (or truncates) the file and writes the header and title line.
    virtual HeaderResult WriteHeader(const std::string& path);
    // File-open time from the current local time.
    virtual void StampFileOpenTime();
    // Opens an existing file and runs CheckSignature on it: Ok, FileError or NotDataFile.
    virtual HeaderResult VerifySignature(const std::string& path);
    // The signature test on a file the caller opened: Ok or NotDataFile.
    virtual HeaderResult CheckSignature(std::FILE* file);
    // Why the last VerifySignature or CheckSignature found no data file of this option, in words
    // ("" after Ok).
    const std::string& Rejection() const { return m_rejection; }
    // Appends a comment row; a text with a comma is enclosed in double quotes. Ok, or FileError
    // when the write failed (the caller decides what the user sees).
    virtual HeaderResult WriteComment(std::FILE* file, const std::string& text);
    // The row WriteComment writes, without its line end: quoted when the text has a comma, NUL,
    // CR and LF turned into blanks.
    static std::string CommentRow(const std::string& text);

    // Header lines 1 to 23 with CR LF line ends. 0, or the errno of the failed write.
    int WriteHeaderBody(std::FILE* file);
    // "FILEOPENTIME," line when any of its three texts is set. 0 or errno.
    int WriteFileOpenTime(std::FILE* file);
    // One "INFO," line per information entry. 0 or errno.
    int WriteInfoRecords(std::FILE* file);
    // 2 for a first token "[Header]" or "[Data]", 1 for "-1", 0 otherwise (also an empty file).
    int ClassifyFirstLine(std::FILE* file);
    // Tokenizer of every reader: token = text before the first separator (the whole line when
    // there is none); line = text after it without leading white space.
    static void NextToken(std::string& line, std::string& token, const char* separators);
    // Empties the lists, the title and the file-open time. The signature strings stay, so a
    // cleared header never accepts a file with an empty signature.
    void ClearHeader();

    // The whole text that WriteHeaderBody writes.
    std::string HeaderBodyText() const;

    // Members, in the file format's order.
    std::string m_Title;
    std::string m_FileOpenSeconds;
    std::string m_FileOpenDate;
    std::string m_FileOpenTime;
    std::string m_AppName;
    std::string m_AppVersion1;
    std::string m_AppVersion2;
    std::string m_AppWord;  // set by the option's reset, read by no file operation
    // Not written or read by the file operations.
    int m_nReserved1 = 0;
    int m_nReserved2 = 0;
    int m_nReserved3 = 0;
    int m_nReserved4 = 1;
    int m_nReserved5 = 1;
    std::vector<std::string> m_ReservedList1;
    std::vector<std::string> m_ReservedList2;
    std::vector<stINFO> m_Info;
    std::vector<stDATA_TYPE> m_DataTypes;
    std::vector<stPLOT_APPEARANCE> m_PlotAppearances;
    std::vector<stDATA_FILTER> m_DataFilters;
    std::vector<stDATA_APPEARANCE_DECL> m_DataAppearanceDecls;
    std::vector<stDATA_SCALE_DECL> m_DataScaleDecls;
    int m_nReserved6 = -1;

protected:
    IDataFileEnv& Env() const { return m_env; }
    // Creates or truncates path and writes the header body; logs under `source` on failure.
    // A given new title replaces the header's title once the file was created.
    HeaderResult CreateWithHeader(const std::string& path, const char* source, const std::string* new_title = nullptr);

private:
    std::string FileOpenTimeText() const;
    std::string InfoRecordsText() const;

    IDataFileEnv& m_env;
    std::string m_rejection;
};

// The maker's notice line (the third line of every file the option writes).
extern const char* const kMakerNoticeLine;

// Date "3/7/2024" and time "9:05 PM" as the host shows them (no leading zeros, 12-hour clock).
std::string FormatHostDate(const std::tm& local);
std::string FormatHostTime(const std::tm& local);

}  // namespace datafile
