#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/TimeStamp.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "tests/support/TestSupport.h"

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

namespace {

std::tm MakeTm(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

struct LineCase {
    std::tm when;
    double stamp;
    const char* file;
    const char* window;
};

TEST(LogLine, FileAndWindowForms) {
    const LineCase cases[] = {
        {MakeTm(2026, 3, 7, 9, 5, 3), 12.3456, "03/07/2026 09:05:03 AM 12.346 text", "03/07/2026 09:05:03 AM  text"},
        {MakeTm(2026, 12, 31, 0, 0, 0), 0.0, "12/31/2026 12:00:00 AM 0.000 text", "12/31/2026 12:00:00 AM  text"},
        {MakeTm(2026, 1, 1, 12, 30, 59), 86405.0, "01/01/2026 12:30:59 PM 86405.000 text",
         "01/01/2026 12:30:59 PM  text"},
        {MakeTm(2026, 10, 11, 23, 59, 59), 1e6, "10/11/2026 11:59:59 PM 1000000.000 text",
         "10/11/2026 11:59:59 PM  text"},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(LogFileLine(c.when, c.stamp, "text"), c.file);
        EXPECT_EQ(LogWindowLine(c.when, "text"), c.window);
    }
}

class WriteLogTest : public ::testing::Test {
protected:
    ScopedEnv m_tz{"TZ", "UTC"};
    std::shared_ptr<plat::InstantClock> m_clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock m_scoped{m_clock};
    TempDir m_dir;
    COptionClock m_optionClock;
    COptionLog m_log{m_optionClock};
};

TEST_F(WriteLogTest, AppendsOneCrLfLinePerCallAndFeedsTheWindow) {
    std::string path = m_dir.Path() + "/ResistraLog.txt";
    std::vector<std::string> window;
    m_log.SetFilePath(path);
    m_log.SetWindowSink([&](const std::string& line) { window.push_back(line); });
    m_clock->SetNow(1767225600 + 5);  // 2026-01-01 00:00:05 UTC
    EXPECT_EQ(m_log.Write("first"), 0);
    m_clock->Advance(1250);
    EXPECT_EQ(m_log.Write("second"), 0);
    EXPECT_EQ(ReadFile(path),
              "01/01/2026 12:00:05 AM 86405.000 first\r\n"
              "01/01/2026 12:00:06 AM 86406.250 second\r\n");
    ASSERT_EQ(window.size(), 2u);
    EXPECT_EQ(window[0], "01/01/2026 12:00:05 AM  first");
}

TEST_F(WriteLogTest, UnopenableFileLosesTheLineEverywhere) {
    std::vector<std::string> window;
    m_log.SetWindowSink([&](const std::string& line) { window.push_back(line); });
    m_log.SetFilePath(m_dir.Path() + "/missing-folder/ResistraLog.txt");
    EXPECT_EQ(m_log.Write("lost"), 1);
    m_log.SetFilePath("");
    EXPECT_EQ(m_log.Write("lost too"), 1);
    EXPECT_TRUE(window.empty());
}

struct BaseCase {
    int year, month, day, hour, minute, second;
    uint32_t base;
};

TEST(TimeStampBase, CountsFromTheMidnightThatStartsDecember31OfTheYearBefore) {
    ScopedEnv tz("TZ", "UTC");
    const BaseCase cases[] = {
        {2026, 1, 1, 0, 0, 5, 86405},  // first second of the year plus a day
        {2026, 12, 31, 12, 0, 0, 31579200},  // 365.5 days
        {2024, 12, 31, 12, 0, 0, 31665600},  // leap year: 366.5 days
        {2027, 3, 1, 0, 0, 0, 86400 * 60},  // Jan (31) + Feb (28) + the Dec 31 day
    };
    for (const BaseCase& c : cases) {
        std::tm t = MakeTm(c.year, c.month, c.day, c.hour, c.minute, c.second);
        std::time_t when = timegm(&t);
        EXPECT_EQ(TimeStampBase(when), c.base) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST_F(WriteLogTest, TimeStampAdvancesWithTheTickCounterAndIgnoresClockChanges) {
    m_clock->SetNow(1767225600 + 5);
    double first = m_optionClock.Now();
    EXPECT_DOUBLE_EQ(first, 86405.0);
    m_clock->Advance(1500);
    EXPECT_DOUBLE_EQ(m_optionClock.Now(), 86406.5);
    m_clock->SetNow(1767225600 + 5000);  // the wall clock jumps; the option clock does not
    EXPECT_DOUBLE_EQ(m_optionClock.Now(), 86406.5);
}

TEST_F(WriteLogTest, TimeStampSurvivesTickWrap) {
    m_clock->SetTick(0xFFFFFF00u);
    m_clock->SetNow(1767225600 + 5);
    double first = m_optionClock.Now();
    m_clock->Advance(0x200);
    EXPECT_DOUBLE_EQ(m_optionClock.Now(), first + 0x200 / 1000.0);
}

}  // namespace
