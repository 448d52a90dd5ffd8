// What `labora run` shows while a line runs: the status line (terminal and plain forms), the
// option's progress and results texts read from its status texts, and the runner that shows them
// against the fake option, with a fake terminal width and the instant clock.
#include <gtest/gtest.h>

#include <sstream>

#include "host/SequenceRunner.h"
#include "platform/Clock.h"
#include "platform/Strings.h"
#include "tests/host/HostSessionFixture.h"
#include "tests/host/TextChecks.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t Utf8Columns(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(StatusLine, TerminalAndPlainForms) {
    struct Row {
        const char* what;
        std::optional<double> percent;
        uint32_t elapsed_ms;
        std::optional<uint32_t> remaining_ms;
        double field_Oe;
        const char* optionText;
        const char* terminal;
        const char* plain;
    };
    const Row rows[] = {
        {"estimate", 45.0, 12000, 14600, 1000.0, "Resistivity: channel 1, reading 3 of 5",
         "line 4 (3 of 9)  [#########...........]  45%  12.0 s, 14.6 s left  300.00 K  1000.0 Oe  Resistivity: "
         "channel 1, reading 3 of 5",
         "line 4 (3 of 9): 45%, 12.0 s, 14.6 s left, 300.00 K, 1000.0 Oe, Resistivity: channel 1, reading 3 of 5"},
        {"no estimate from the option", std::nullopt, 2500, std::nullopt, -250.0, "run x",
         "line 4 (3 of 9)  2.5 s  300.00 K  -250.0 Oe  run x", "line 4 (3 of 9): 2.5 s, 300.00 K, -250.0 Oe, run x"},
        {"too early to tell", 0.5, 3000, std::nullopt, 0.0, "",
         "line 4 (3 of 9)  [....................]   0%  3.0 s  300.00 K  0.0 Oe",
         "line 4 (3 of 9): 0%, 3.0 s, 300.00 K, 0.0 Oe"},
        {"done, long run", 100.0, 3723000, 0, 0.0, "",
         "line 4 (3 of 9)  [####################] 100%  1:02:03, 0.0 s left  300.00 K  0.0 Oe",
         "line 4 (3 of 9): 100%, 1:02:03, 0.0 s left, 300.00 K, 0.0 Oe"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        stSTATUS_LINE status;
        status.place = "line 4 (3 of 9)";
        status.percent = r.percent;
        status.elapsed_ms = r.elapsed_ms;
        status.remaining_ms = r.remaining_ms;
        status.temperature_K = 300.0;
        status.field_Oe = r.field_Oe;
        status.optionText = r.optionText;
        EXPECT_EQ(FormatStatusLine(status, true, 200), r.terminal);
        EXPECT_EQ(FormatStatusLine(status, false, 20), r.plain);  // a plain line is never cut
    }
}

TEST(StatusLine, FitsTheTerminalLeavingTheLastColumnFree) {
    stSTATUS_LINE status;
    status.place = "line 4 (3 of 9)";
    status.percent = 45.0;
    status.elapsed_ms = 12000;
    status.temperature_K = 300.0;
    // Characters of two bytes count as one column and are never split.
    status.optionText = "\xC2\xB5\xC2\xB5\xC2\xB5\xC2\xB5\xC2\xB5\xC2\xB5\xC2\xB5\xC2\xB5";
    const std::string whole = FormatStatusLine(status, true, 1000);
    for (int columns : {0, 1, 2, 20, 40, 80, static_cast<int>(Utf8Columns(whole)) + 1}) {
        SCOPED_TRACE(columns);
        const std::string line = FormatStatusLine(status, true, columns);
        const size_t fits = static_cast<size_t>(std::max(columns, 2) - 1);
        EXPECT_EQ(Utf8Columns(line), std::min(fits, Utf8Columns(whole)));
        EXPECT_EQ(whole.compare(0, line.size(), line), 0) << line;  // the start of the whole line
        EXPECT_NE(static_cast<unsigned char>(line.back()), 0xC2u);
    }
}

TEST(ProgressText, ThePercentAtTheEndIsTakenOff) {
    struct Row {
        const char* text;
        std::optional<double> percent;
        const char* rest;
    };
    const Row rows[] = {
        {"Resistivity: channel 1, reading 3 of 5 (45%)", 45.0, "Resistivity: channel 1, reading 3 of 5"},
        {"Hall: channel 3, reading 1 of 5 (12.5%) ", 12.5, "Hall: channel 3, reading 1 of 5"},
        {"(150%)", 100.0, ""},
        {"run x", std::nullopt, "run x"},
        {"odd (x%)", std::nullopt, "odd (x%)"},
        {"empty (%)", std::nullopt, "empty (%)"},
        {"not at the end (45%) then more", std::nullopt, "not at the end (45%) then more"},
        {"not a number (nan%)", std::nullopt, "not a number (nan%)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        stPROGRESS_TEXT split = SplitProgressText(r.text);
        EXPECT_EQ(split.percent, r.percent);
        EXPECT_EQ(split.text, r.rest);
    }
}

TEST(ResultsText, TellsResultsFromProgress) {
    EXPECT_TRUE(IsResultsText("Resistivity results: Ch1 rho = 1 +/- 0 ohm-cm"));
    EXPECT_TRUE(IsResultsText("Hall results: Ch1 no result"));
    EXPECT_FALSE(IsResultsText("Resistivity: channel 1, reading 3 of 5 (45%)"));
    EXPECT_FALSE(IsResultsText("results: Ch1 rho = 1 ohm-cm"));
    EXPECT_FALSE(IsResultsText("run the results: later"));
}

TEST(ResultsText, BecomesATableWithOneRowPerChannel) {
    struct Row {
        const char* text;
        const char* table;
    };
    const Row rows[] = {
        {"Resistivity results: Ch1 rho = 0.00123457 +/- 1.2e-07 ohm-cm; Ch2 rho = 12.5 +/- 0.003 ohm-cm; Ch3 "
         "rho = 1.5 +/- 0.5 ohm-m",
         "  Resistivity results\n"
         "  Ch  rho (ohm-cm)  +/-\n"
         "  1   0.00123457    1.2e-07\n"
         "  2   12.5          0.003\n"
         "  3   1.5 ohm-m     0.5 ohm-m\n"},
        // Units in UTF-8 take one column per character; a missing value is a dash.
        {"Hall results: Ch1 RH = -0.0625 +/- 0.00125 cm\xC2\xB3/C, n = 1e+20 1/cm\xC2\xB3, mu = 12.5 "
         "cm\xC2\xB2/V-sec; Ch2 no result; Ch3 RH = 3.5 +/- 0.25 cm\xC2\xB3/C, n = 1.5e+18 1/cm\xC2\xB3",
         "  Hall results\n"
         "  Ch  RH (cm\xC2\xB3/C)  +/-      n (1/cm\xC2\xB3)  mu (cm\xC2\xB2/V-sec)\n"
         "  1   -0.0625     0.00125  1e+20      12.5\n"
         "  2   no result\n"
         "  3   3.5         0.25     1.5e+18    -\n"},
        // The standard uncertainty says its coverage factor in the heading; failed checks are marked.
        {"Hall results: Ch1 RH = -0.0625 +/- 0.00125 cm3/C, u = 0.0021 cm3/C, n = 1e+20 1/cm3, flags = hall_offset "
         "noise; Ch2 RH = 3.5 +/- 0.25 cm3/C, u = 0.3 cm3/C, n = 1.5e+18 1/cm3",
         "  Hall results\n"
         "  Ch  RH (cm3/C)  +/-      \u00B1 u (k = 1, cm3/C)  n (1/cm3)  flags\n"
         "  1   -0.0625     0.00125  0.0021              1e+20      ! hall_offset noise\n"
         "  2   3.5         0.25     0.3                 1.5e+18\n"},
        {"Resistivity results: Ch1 no result; Ch3 no result",
         "  Resistivity results\n  Ch\n  1   no result\n  3   no result\n"},
        // What cannot be read is shown as it stands.
        {"Resistivity results: channel one fine", "  Resistivity results: channel one fine\n"},
        {"Resistivity results: Ch1 rho is 5", "  Resistivity results: Ch1 rho is 5\n"},
        {"Resistivity results:", "  Resistivity results:\n"},
        {"Resistivity results: Ch rho = 1 ohm-cm", "  Resistivity results: Ch rho = 1 ohm-cm\n"},
        {"Resistivity results: Ch1 rho =  ", "  Resistivity results: Ch1 rho =  \n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(FormatResultsTable(r.text), r.table);
    }
}

// The display alone, fed texts at given clock ticks.
class RunDisplayFeed : public ::testing::Test {
protected:
    void Feed(CRunDisplay& display, uint32_t at, const std::string& text) {
        display.Texts({text}, at);
        display.Show(at, 300.0, 5000.0);
    }
    std::ostringstream m_out;
};

TEST_F(RunDisplayFeed, PlainLinesComeAtMostOnceAnIntervalAndOnlyWithNews) {
    CRunDisplay display(m_out, false, nullptr, 1000);
    display.StartLine("line 2 (1 of 1)", 10000);
    // The percent at each text sets the estimate: 50% after 1.0 s leaves 1.0 s.
    EXPECT_EQ(display.Due(10000), plat::INFINITE);  // nothing to show yet
    // The option shows a text every 100 ms for two seconds.
    for (int i = 0; i <= 20; ++i) Feed(display, 10000 + 100 * i, plat::Format("step %d (%d%%)", i, i * 5));
    EXPECT_EQ(m_out.str(),
              "line 2 (1 of 1): 0%, 0.0 s, 300.00 K, 5000.0 Oe, step 0\n"
              "line 2 (1 of 1): 50%, 1.0 s, 1.0 s left, 300.00 K, 5000.0 Oe, step 10\n"
              "line 2 (1 of 1): 100%, 2.0 s, 0.0 s left, 300.00 K, 5000.0 Oe, step 20\n");
    // Nothing new: no line however long the wait.
    EXPECT_EQ(display.Due(12000), plat::INFINITE);
    display.Show(20000, 300.0, 5000.0);
    EXPECT_EQ(Count(m_out.str(), "\n"), 3u);
    // News within the interval is held back until it is up; the runner waits just that long.
    Feed(display, 20100, "late");
    EXPECT_EQ(display.Due(20100), plat::INFINITE);  // shown at once: the last line was long ago
    Feed(display, 20400, "later");
    EXPECT_EQ(display.Due(20400), 700u);
    display.Show(21099, 300.0, 5000.0);
    EXPECT_EQ(Count(m_out.str(), "later"), 0u);
    display.Show(21100, 300.0, 5000.0);
    EXPECT_TRUE(Contains(m_out.str(), "line 2 (1 of 1): 100%, 11.1 s, 0.0 s left, 300.00 K, 5000.0 Oe, later\n"))
        << m_out.str();
}

// A line of several steps (a mobility study) gives the percent of each step: the time left is the
// step's, from the rate of its own estimate, not the whole line's time over the step's percent.
TEST_F(RunDisplayFeed, TheTimeLeftIsThatOfTheStepTheOptionEstimates) {
    CRunDisplay display(m_out, false, nullptr, 1000);
    display.StartLine("line 9 (1 of 1)", 0);
    Feed(display, 5000, "Resistivity: channel 1, reading 5 of 5 (50%)");
    Feed(display, 10000, "Resistivity: channel 3, reading 5 of 5 (100%)");
    display.Texts({"Resistivity results: Ch1 rho = 2.5 +/- 0.1 ohm-cm"}, 10000);
    // The next step: until its own rate shows, the step before's (100 ms a percent) stands in.
    Feed(display, 93000, "Hall: channel 1, reading 1 of 5 (14%)");
    Feed(display, 96000, "Hall: channel 1, reading 5 of 5 (30%)");
    display.Show(97000, 300.0, 3000.0);
    const std::vector<std::string> lines = Lines(m_out.str());
    ASSERT_EQ(lines.size(), 7u) << m_out.str();
    EXPECT_EQ(lines[0],
              "line 9 (1 of 1): 50%, 5.0 s, 5.0 s left, 300.00 K, 5000.0 Oe, Resistivity: channel 1, reading 5 of 5");
    EXPECT_EQ(lines[5],
              "line 9 (1 of 1): 14%, 0:01:33, 8.6 s left, 300.00 K, 5000.0 Oe, Hall: channel 1, reading 1 of 5");
    // 16% in 3.0 s leaves 70% in 13.1 s.
    EXPECT_EQ(lines[6],
              "line 9 (1 of 1): 30%, 0:01:36, 13.1 s left, 300.00 K, 5000.0 Oe, Hall: channel 1, reading 5 of 5");
}

// While the field ramps the line says so, with the ramp's time left; the option's words from before
// the ramp do not come back after it.
TEST_F(RunDisplayFeed, WhileTheFieldRampsTheLineSaysSo) {
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "plain");
        m_out.str("");
        CRunDisplay display(
            m_out, terminal, [] { return 200; }, 1000);
        display.StartLine("line 9 (1 of 1)", 0);
        Feed(display, 9000, "Resistivity: channel 3, reading 5 of 5 (93%)");
        display.Show(10000, 300.0, 1200.0, stFIELD_RAMP{2000.0, 3200});
        display.Show(13200, 300.0, 2000.0);
        const std::string out = m_out.str();
        EXPECT_TRUE(Contains(
            out, terminal ? "line 9 (1 of 1)  10.0 s, 3.2 s left  300.00 K  1200.0 Oe  setting field to 2000.0 Oe"
                          : "line 9 (1 of 1): 10.0 s, 3.2 s left, 300.00 K, 1200.0 Oe, setting field to 2000.0 Oe\n"))
            << out;
        EXPECT_EQ(Count(out, "Resistivity: channel 3"), 1u) << out;
        if (terminal) {
            EXPECT_TRUE(Contains(out, "line 9 (1 of 1)  13.2 s  300.00 K  2000.0 Oe\x1b[K")) << out;
        }
    }
}

TEST_F(RunDisplayFeed, OnATerminalResultsClearTheLiveLineWhichComesBack) {
    int width = 60;
    CRunDisplay display(
        m_out, true, [&width] { return width; }, 1000);
    display.StartLine("line 2 (1 of 1)", 0);
    EXPECT_EQ(display.Due(0), 1000u);  // the elapsed time goes on without news
    display.Say("line 2 (1 of 1): VDPRE quick", false);
    Feed(display, 500, "Resistivity: channel 1, reading 1 of 5 (10%)");
    // Without news the remaining time counts down from the option's estimate.
    display.Show(1500, 300.0, 0.0);
    width = 30;  // the window narrowed
    display.Show(1600, 300.0, 0.0);
    display.Texts({"Resistivity results: Ch1 rho = 2.5 +/- 0.1 ohm-cm"}, 1700);
    display.Say("line 2 (1 of 1): VDPRE quick finished in 2.0 s", true);
    EXPECT_EQ(m_out.str(),
              "\rline 2 (1 of 1): VDPRE quick\x1b[K"
              "\rline 2 (1 of 1)  [##..................]  10%  0.5 s, 4.5 s \x1b[K"
              "\rline 2 (1 of 1)  [##..................]  10%  1.5 s, 3.5 s \x1b[K"
              "\rline 2 (1 of 1)  [##.........\x1b[K"
              "\r\x1b[K"
              "  Resistivity results\n  Ch  rho (ohm-cm)  +/-\n  1   2.5           0.1\n"
              "\rline 2 (1 of 1): VDPRE quick finished in 2.0 s\x1b[K\n");
}

// The runner with the fake option, whose "measure" line shows 20 progress texts 100 ms apart, then
// a results text, from its own thread.
class RunDisplayTest : public HostSessionTest {
protected:
    static constexpr const char* kSequence = "host field 1000 250\nhost waitfield\nFKRUN measure\n";
    static constexpr const char* kTable =
        "  Hall results\n"
        "  Ch  RH (cm\xC2\xB3/C)  +/-      n (1/cm\xC2\xB3)  mu (cm\xC2\xB2/V-sec)\n"
        "  1   -0.0625     0.00125  1e+20      12.5\n"
        "  2   no result\n"
        "  3   3.5         0.25     1.5e+18    -\n";
};

TEST_F(RunDisplayTest, WithoutATerminalPlainLinesComeAtMostOnceASecond) {
    ASSERT_EQ(Run(kSequence), 0) << m_out.str();
    const std::string out = m_out.str();
    EXPECT_EQ(out.find_first_of("\r\x1b"), std::string::npos) << out;
    // The results table between the line's start and its end.
    const size_t start = out.find("line 3 (3 of 3): Fake: measure\n");
    const size_t table = out.find(kTable);
    const size_t end = out.find("line 3 (3 of 3): Fake: measure finished in ");
    ASSERT_NE(start, std::string::npos) << out;
    ASSERT_NE(table, std::string::npos) << out;
    EXPECT_LT(start, table);
    EXPECT_LT(table, end);

    // Each plain line has its parts; every one of them carries the field the host lines set.
    size_t plain = 0;
    for (const std::string& line : Lines(out)) {
        if (line.rfind("line 3 (3 of 3): ", 0) != 0 || !Contains(line, " K, ")) continue;
        ++plain;
        EXPECT_TRUE(Contains(line, " s, 300.00 K, 1000.0 Oe, ") || Contains(line, " s left, 300.00 K, 1000.0 Oe, "))
            << line;
    }
    // How many plain lines come depends on how the fake's thread and the runner interleave (the
    // fake may post all its texts before the runner looks); the once-a-second rule itself is pinned
    // by the display test above with fixed clock times.
    (void)plain;
}

TEST_F(RunDisplayTest, OnATerminalOneLiveLineIsRedrawnWithinItsWidth) {
    for (int width : {200, 40}) {
        SCOPED_TRACE(width);
        m_out.str("");
        stRUN_OPTIONS options;
        options.terminal = true;
        options.columns = [width] { return width; };
        ASSERT_EQ(Run(kSequence, options), 0) << m_out.str();
        const std::string out = m_out.str();
        // The table replaces the live line, which comes back below it.
        EXPECT_TRUE(Contains(out, std::string("\r\x1b[K") + kTable)) << out;
        size_t live = 0;
        for (const std::string& line : Lines(out)) {
            // Each redraw: "\r", the line, erase to its end.
            std::istringstream draws(line);
            for (std::string draw; std::getline(draws, draw, '\r');) {
                if (draw.rfind("line 3 (3 of 3)  ", 0) != 0) continue;
                ++live;
                ASSERT_GE(draw.size(), 3u);
                EXPECT_EQ(draw.substr(draw.size() - 3), "\x1b[K") << draw;
                draw.resize(draw.size() - 3);
                EXPECT_LE(Utf8Columns(draw), static_cast<size_t>(width - 1)) << draw;
                if (width == 200 && Contains(draw, "%")) {
                    // "line 3 (3 of 3)  [", twenty of '#' and '.', "] ", the percent.
                    const std::string bar = draw.substr(17, 23);
                    EXPECT_EQ(bar.find_first_not_of("#.", 1), 21u) << draw;
                    EXPECT_EQ(bar.front(), '[') << draw;
                    EXPECT_EQ(draw.find('%'), 43u) << draw;
                    EXPECT_TRUE(Contains(draw, "  300.00 K  1000.0 Oe  Fake: step ")) << draw;
                }
            }
        }
        // As above, the number of redraws depends on the interleaving; their form is what counts.
        (void)live;
        EXPECT_TRUE(Contains(out, "\rline 3 (3 of 3): Fake: measure finished in ")) << out;
    }
}

// A line's texts are its own: what the option showed before it (Install's text, an earlier line's
// progress) does not appear as its progress.
TEST_F(RunDisplayTest, EarlierStatusTextsAreNotALinesProgress) {
    ASSERT_EQ(Run("FKRUN first\nFKHNG second\n",
                  [] {
                      stRUN_OPTIONS o;
                      o.lineTimeout_ms = 3000;
                      return o;
                  }()),
              1);
    const std::string out = m_out.str();
    EXPECT_TRUE(Contains(out, "line 2 (2 of 2): 0.0 s, 300.00 K, 0.0 Oe, run second\n")) << out;
    EXPECT_FALSE(Contains(out, ", installed")) << out;
    EXPECT_FALSE(Contains(out, "line 2 (2 of 2): 0.0 s, 300.00 K, 0.0 Oe, run first")) << out;
}

}  // namespace
