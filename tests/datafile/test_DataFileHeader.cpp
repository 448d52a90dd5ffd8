// The host data file format: tokenizer, signature test, header writing, comments, open time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "datafile/DataFileHeader.h"
#include "datafile/ResistivityHeader.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/datafile/DataFileTestSupport.h"

namespace datafile::test {
namespace {

// The rest field is what NextToken must leave in the line it was given, since the call both
// returns the token and shortens its input.
struct TokenCase {
    const char* line;
    const char* token;
    const char* rest;
};

TEST(NextToken, SplitsAtFirstSeparatorAndDropsLeadingBlanksOfTheRest) {
    const TokenCase cases[] = {
        {"BYAPP,Resistra,2.0", "BYAPP", "Resistra,2.0"},
        {"a,   \t b", "a", "b"},
        {",x", "", "x"},
        {"a ,b", "a ", "b"},  // trailing blanks stay in the token
        {"whole line", "whole line", ""},
        {"", "", ""},
        {"a,", "a", ""},
        {"a,\xA0x", "a", "\xA0x"},  // a no-break space is no white space
    };
    for (const TokenCase& c : cases) {
        // A fresh copy for each row, because the call consumes the line.
        std::string line = c.line, token;
        CDataFileHeader::NextToken(line, token, ",");
        EXPECT_EQ(token, c.token) << c.line;
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

// The environment is declared before the header because members are built in that order and the
// header is constructed with it.
class HeaderFileTest : public ::testing::Test {
protected:
    FakeEnv env;
    TempDir dir;
    CResistivityHeader header{env};
};

// The bytes are a std::string rather than a C string so that a row can hold NUL bytes.
struct SignatureCase {
    const char* name;
    std::string bytes;
    HeaderResult expected;
};

TEST_F(HeaderFileTest, CheckSignatureAcceptsOnlyThisOptionsSignatureBeforeTheDataSection) {
    // Rows with NUL bytes pass an explicit length, 16 and 41, because building a string from a
    // plain literal would stop at the first NUL. The lengths count the bytes of the literal
    // without its closing NUL and must be changed along with the text.
    const SignatureCase cases[] = {
        {"crlf", "[Header]\r\nTITLE,x\r\nBYAPP,Resistra,2.0,1.2\r\n[Data]\r\n", HeaderResult::Ok},
        {"lf only", "[Header]\nBYAPP,Resistra,2.0,1.2\n", HeaderResult::Ok},
        {"no line end", "[Header]\nBYAPP,Resistra,2.0,1.2", HeaderResult::Ok},
        {"blanks after commas", "[Header]\nBYAPP, Resistra,  2.0,\t1.2\n", HeaderResult::Ok},
        {"extra field", "[Header]\nBYAPP,Resistra,2.0,1.2,later\n", HeaderResult::Ok},
        {"blank before comma", "[Header]\nBYAPP,Resistra ,2.0,1.2\n", HeaderResult::NotDataFile},
        {"other second version", "[Header]\nBYAPP,Resistra,2.0,1.3\n", HeaderResult::NotDataFile},
        {"other name case", "[Header]\nBYAPP,resistra,2.0,1.2\n", HeaderResult::NotDataFile},
        {"missing version", "[Header]\nBYAPP,Resistra,2.0\n", HeaderResult::NotDataFile},
        {"lower-case keyword", "[header]\nBYAPP,Resistra,2.0,1.2\n", HeaderResult::NotDataFile},
        {"blank before keyword", " [Header]\nBYAPP,Resistra,2.0,1.2\n", HeaderResult::NotDataFile},
        {"data before byapp", "[Header]\n[Data]\nBYAPP,Resistra,2.0,1.2\n", HeaderResult::NotDataFile},
        {"first byapp decides", "[Header]\nBYAPP,Other,1,1\nBYAPP,Resistra,2.0,1.2\n", HeaderResult::NotDataFile},
        {"no byapp", "[Header]\nTITLE,x\n", HeaderResult::NotDataFile},
        {"empty", "", HeaderResult::NotDataFile},
        {"junk", std::string("\x00\xff\xfe[Header]\r\n\x01,\x02", 16), HeaderResult::NotDataFile},
        {"long line before byapp", "[Header]\n; " + std::string(100000, 'x') + "\nBYAPP,Resistra,2.0,1.2\n",
         HeaderResult::Ok},
        {"nul inside a line", std::string("[Header]\nTI\0TLE,x\nBYAPP,Resistra,2.0,1.2\n", 41), HeaderResult::Ok},
    };
    for (const SignatureCase& c : cases) {
        const std::string path = dir / "f.dat";
        WriteBytes(path, c.bytes);
        EXPECT_EQ(header.VerifySignature(path), c.expected) << c.name;
    }
    // A file with another signature is an ordinary result, so none of these rows may log an error.
    EXPECT_TRUE(env.errors.empty());
}

TEST_F(HeaderFileTest, VerifySignatureReportsFileErrorsWithTheirCause) {
    // The number and the text in the logged message are the system's errno and its description,
    // here 2 for a missing file.
    EXPECT_EQ(header.VerifySignature(dir / "missing.dat"), HeaderResult::FileError);
    ASSERT_EQ(env.errors.size(), 1u);
    EXPECT_EQ(env.errors[0].level, 2);
    EXPECT_EQ(env.errors[0].source, "CDataFileHeader::VerifySignature");
    EXPECT_EQ(env.errors[0].message, "Error 2 (No such file or directory) occurred while verifying data file");

    // A folder opens for reading on Linux but fails on the first read.
    EXPECT_EQ(header.VerifySignature(dir.Path()), HeaderResult::FileError);
    // The error list is not cleared between the two calls, so the second failure is looked up at
    // index 1.
    ASSERT_EQ(env.errors.size(), 2u);
    EXPECT_EQ(env.errors[1].message, "Error 21 (Is a directory) occurred while verifying data file");
}

// The reason a sequence line's refusal names, from the check's own reading of the file.
TEST_F(HeaderFileTest, RejectionSaysWhyAFileIsNoDataFileOfThisOption) {
    // A plain open for reading of a FIFO without a writer would block, so this case also shows
    // that the check refuses the file instead of waiting.
    const std::string fifo = dir / "fifo.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    // The huge row is one byte over the line limit, and its expected reason is built from the same
    // constant, so a changed limit needs no change here. In the nobyapp row a matching BYAPP line
    // does exist, but behind [Data], where the search has already ended.
    const Case cases[] = {
        {"text.dat", "hello\r\n", "the first line is not \"[Header]\""},
        {"empty.dat", "", "the file is empty"},
        {"other.dat", "[Header]\r\nBYAPP,Other,1.0,2.0\r\n",
         "written by \"Other 1.0 2.0\", not by \"Resistra 2.0 1.2\""},
        {"nobyapp.dat", "[Header]\r\nTITLE,x\r\n[Data]\r\nBYAPP,Resistra,2.0,1.2\r\n",
         "the header has no \"BYAPP\" line"},
        {"huge.dat", "[Header]\r\n" + std::string(plat::kMaxLineBytes + 1, 'x'),
         plat::Format("a header line is longer than %zu bytes", plat::kMaxLineBytes)},
        {"fifo.dat", "", "cannot open: 1001 (Not a regular file)"},
        {"missing.dat", "", "cannot open: 2 (No such file or directory)"},
        {"", "", "cannot open: 21 (Is a directory)"},  // the folder itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        const std::string path = name.empty() ? dir.Path() : dir / name;
        // Three rows must not be written first: opening the FIFO for writing would block without a
        // reader, the missing file has to stay missing, and the empty name stands for the folder.
        if (name != "fifo.dat" && name != "missing.dat" && !name.empty()) WriteBytes(path, c.bytes);
        // The rows fail with different results, so only "not Ok" is common to them. The check has
        // to run first, as Rejection describes the latest one.
        EXPECT_NE(header.VerifySignature(path), HeaderResult::Ok);
        EXPECT_EQ(header.Rejection(), c.reason);
    }
    const std::string good = dir / "good.dat";
    WriteBytes(good, "[Header]\r\nBYAPP,Resistra,2.0,1.2\r\n");
    EXPECT_EQ(header.VerifySignature(good), HeaderResult::Ok);
    // The same header object still held the reason of the last failed case, so this shows that a
    // successful check clears it.
    EXPECT_EQ(header.Rejection(), "");
}

TEST_F(HeaderFileTest, WrittenHeaderPassesTheSignatureOfAnIdenticalHeaderOnly) {
    header.ResetHeader();
    const std::string path = dir / "new.dat";
    // The environment's defaults answer the title prompt with Ok and an empty title, so the write
    // goes through without any setup.
    ASSERT_EQ(header.WriteHeader(path), HeaderResult::Ok);
    CResistivityHeader same(env);
    EXPECT_EQ(same.VerifySignature(path), HeaderResult::Ok);
    // Changing one version field of the reading header is enough to make it refuse a file it has
    // just accepted.
    same.m_AppVersion2 = "1.3";
    EXPECT_EQ(same.VerifySignature(path), HeaderResult::NotDataFile);
}

TEST_F(HeaderFileTest, ClearedHeaderKeepsItsSignature) {
    const std::string path = dir / "f.dat";
    // The BYAPP fields are empty on purpose: if ClearHeader emptied the signature too, these empty
    // fields would match it and the file would be accepted.
    WriteBytes(path, "[Header]\nBYAPP,,,\n");
    header.ClearHeader();
    EXPECT_EQ(header.VerifySignature(path), HeaderResult::NotDataFile);
    EXPECT_EQ(header.m_AppName, "Resistra");
}

TEST_F(HeaderFileTest, TitleDialogDecidesTheTitleOrCancelsWithoutTouchingTheFile) {
    const std::string path = dir / "t.dat";
    header.m_Title = "Old";

    env.title_answer = TitleDialogResult::NoTitle;
    env.entered_title = "ignored";
    ASSERT_EQ(header.WriteHeader(path), HeaderResult::Ok);
    EXPECT_EQ(env.shown_title, "Old");
    // Index 3 is the fourth line of the written header, where the title stands. After NoTitle the
    // header's own title is written and the entered text does not appear.
    EXPECT_EQ(SplitLines(ReadBytes(path))[3], "TITLE,Old");

    env.title_answer = TitleDialogResult::Ok;
    env.entered_title = "Entered, with comma";
    ASSERT_EQ(header.WriteHeader(path), HeaderResult::Ok);
    EXPECT_EQ(header.m_Title, "Entered, with comma");
    // The comma in the title is written bare, without quotes around the text, so a title runs to
    // the end of its line.
    EXPECT_EQ(SplitLines(ReadBytes(path))[3], "TITLE,Entered, with comma");

    // Opening the file for writing would already truncate it, so these bytes survive only if the
    // answer to the prompt is handled before the file is opened.
    WriteBytes(path, "precious");
    env.title_answer = TitleDialogResult::Cancel;
    EXPECT_EQ(header.WriteHeader(path), HeaderResult::Cancelled);
    EXPECT_EQ(ReadBytes(path), "precious");
    EXPECT_EQ(header.m_Title, "Entered, with comma");
    EXPECT_TRUE(env.errors.empty());
}

TEST_F(HeaderFileTest, CreationFailuresAreLoggedWithCauseAndPath) {
    const std::string path = dir / "no-such-folder/x.dat";
    EXPECT_EQ(header.WriteHeader(path), HeaderResult::FileError);
    EXPECT_EQ(header.WriteHeaderNoPrompt(path), HeaderResult::FileError);
    // One entry per failed call, in call order. The two ways of writing a header name different
    // sources but share the same message text.
    ASSERT_EQ(env.errors.size(), 2u);
    EXPECT_EQ(env.errors[0].level, 2);
    EXPECT_EQ(env.errors[0].source, "CDataFileHeader::WriteHeader");
    EXPECT_EQ(env.errors[0].message,
              "Error 2 (No such file or directory) occurred while creating new data file " + path);
    EXPECT_EQ(env.errors[1].source, "CResistivityHeader::WriteHeader");
    EXPECT_EQ(env.errors[1].message, env.errors[0].message);
}

TEST_F(HeaderFileTest, AnEnteredTitleIsTakenOnlyOnceTheFileWasCreated) {
    header.m_Title = "Old";
    env.title_answer = TitleDialogResult::Ok;
    env.entered_title = "New";
    // The dialog answers Ok with "New" here, yet the file cannot be created, so the header must go
    // on holding "Old".
    EXPECT_EQ(header.WriteHeader(dir / "no-such-folder/x.dat"), HeaderResult::FileError);
    EXPECT_EQ(header.m_Title, "Old");

    const std::string path = dir / "x.dat";
    ASSERT_EQ(header.WriteHeader(path), HeaderResult::Ok);
    EXPECT_EQ(header.m_Title, "New");
    EXPECT_EQ(SplitLines(ReadBytes(path))[3], "TITLE,New");
    // The second prompt starts from "Old", which confirms that the failed attempt left nothing of
    // "New" behind.
    EXPECT_EQ(env.shown_title, "Old") << "the dialog shows the title the header had";
}

// A data file is a regular file only, so /dev/full is refused as such; a file-size limit makes the
// write fail the way a full disk does (the host ignores SIGXFSZ, as this test does).
TEST_F(HeaderFileTest, WriteHeaderFailsWhenTheDiskIsFull) {
    EXPECT_EQ(header.WriteHeaderNoPrompt("/dev/full"), HeaderResult::FileError);
    ASSERT_EQ(env.errors.size(), 1u);
    EXPECT_EQ(env.errors[0].message, "Error 1001 (Not a regular file) occurred while creating new data file /dev/full");

    const std::string path = dir / "limited.dat";
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write return error 27 instead, which is what the header code has to report.
    void (*old)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Copying the saved limits keeps the hard limit as it was, so the soft limit can be raised
    // again afterwards.
    rlimit small = saved;
    // Sixteen bytes are fewer than the header needs, so the file can be created but not completed.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked later, since the limit and the signal handling apply to the
    // whole process, including anything GoogleTest writes, and must be restored first.
    const HeaderResult result = header.WriteHeaderNoPrompt(path);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, old);
    EXPECT_EQ(result, HeaderResult::FileError);
    ASSERT_EQ(env.errors.size(), 2u);
    EXPECT_EQ(env.errors[1].message, "Error 27 (File too large) occurred while creating new data file " + path);
}

TEST_F(HeaderFileTest, WriteCommentQuotesOnlyTextsWithACommaAndAppendsAtTheEnd) {
    const std::string path = dir / "c.dat";
    WriteBytes(path, "[Header]\r\n[Data]\r\ntitles\r\n");
    // "r+b" opens the file without truncating it and starts at position 0, so the first comment
    // lands behind the titles only because WriteComment moves to the end itself.
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(header.WriteComment(f, "plain text"), HeaderResult::Ok);
    std::rewind(f);  // the comment still goes to the end
    EXPECT_EQ(header.WriteComment(f, "a, b \"q\""), HeaderResult::Ok);
    std::fclose(f);
    // The inner quotes are neither doubled nor escaped: a, b "q" is simply put between two more
    // quotes. The file is closed before it is read so that buffered text is on disk.
    EXPECT_EQ(ReadBytes(path), "[Header]\r\n[Data]\r\ntitles\r\nplain text\r\n\"a, b \"q\"\"\r\n");
}

TEST_F(HeaderFileTest, WriteCommentReportsAFailedWrite) {
    std::FILE* f = std::fopen("/dev/full", "wb");
    if (f == nullptr) GTEST_SKIP() << "no /dev/full";
    // Writes to /dev/full fail with "no space", but stdio would first hold so short a text in its
    // buffer. The failure can be returned here only if the buffer goes out to the device before
    // WriteComment ends.
    EXPECT_EQ(header.WriteComment(f, "x"), HeaderResult::FileError);
    std::fclose(f);
}

TEST_F(HeaderFileTest, ClassifyFirstLineFromTheStartOfTheFile) {
    // The first line counts up to its first comma, so "[Data],a,b" and "-1,junk" are recognised by
    // their first field. The match is exact: the blank behind "[Header]" makes that line an other
    // one.
    const std::pair<std::string, int> cases[] = {
        {"[Header]\r\nx\r\n", kFirstLineDataFile},
        {"[Data],a,b\n", kFirstLineDataFile},
        {"-1,junk\n", kFirstLineMinusOne},
        {"[Header] \n", kFirstLineOther},
        {"", kFirstLineOther},
        {"\xff\xfe\x00", kFirstLineOther},
    };
    for (const auto& [bytes, expected] : cases) {
        const std::string path = dir / "k.dat";
        WriteBytes(path, bytes);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        // Reading ahead moves the position off the start and, for the empty file, sets the
        // end-of-file state. ClassifyFirstLine must give the right answer from either condition.
        std::string skip(4, '\0');
        (void)std::fread(skip.data(), 1, 4, f);  // the position does not matter
        EXPECT_EQ(header.ClassifyFirstLine(f), expected) << bytes;
        std::fclose(f);
    }
}

struct OpenTimeCase {
    std::time_t now;
    const char* seconds;
    const char* date;
    const char* time;
};

TEST(StampFileOpenTime, HostFormatsWithoutLeadingZerosOnA12HourClock) {
    // The hour is shown modulo 12 with 0 written as 12: 21:05 becomes 9:05 PM, hour 0 becomes 12
    // AM and hour 12 becomes 12 PM. In the last row 2147483648 wraps to 2147483648 - 4294967296 =
    // -2147483648 in the seconds text, while date and time still come from the unwrapped value.
    // The expected texts hold for local time equal to UTC.
    const OpenTimeCase cases[] = {
        {1709845500, "1709845500.00", "3/7/2024", "9:05 PM"},
        {1704067200, "1704067200.00", "1/1/2024", "12:00 AM"},  // midnight
        {1704110400, "1704110400.00", "1/1/2024", "12:00 PM"},  // noon
        {1704153540, "1704153540.00", "1/1/2024", "11:59 PM"},
        {1733011199, "1733011199.00", "11/30/2024", "11:59 PM"},
        {0, "0.00", "1/1/1970", "12:00 AM"},
        // The format keeps a signed 32-bit count of seconds.
        {static_cast<std::time_t>(2147483648LL), "-2147483648.00", "1/19/2038", "3:14 AM"},
    };
    for (const OpenTimeCase& c : cases) {
        // A new environment and header for each row, so no text stamped by an earlier row can
        // satisfy the checks.
        FakeEnv env;
        env.now = c.now;
        CDataFileHeader header(env);
        header.StampFileOpenTime();
        EXPECT_EQ(header.m_FileOpenSeconds, c.seconds);
        EXPECT_EQ(header.m_FileOpenDate, c.date);
        EXPECT_EQ(header.m_FileOpenTime, c.time);
    }
}

TEST_F(HeaderFileTest, FileOpenTimeLineOnlyWhenAnyOfItsTextsIsSet) {
    CDataFileHeader plain(env);
    EXPECT_EQ(plain.HeaderBodyText().find("FILEOPENTIME"), std::string::npos);
    plain.m_FileOpenDate = "1/2/2003";
    // One set text brings out the whole line, and the empty seconds and time keep their commas so
    // that the date stays in its column. The line ends in the searched text make sure that it is a
    // complete line.
    EXPECT_NE(plain.HeaderBodyText().find("\r\nFILEOPENTIME,,1/2/2003,\r\n"), std::string::npos);
}

}  // namespace
}  // namespace datafile::test
