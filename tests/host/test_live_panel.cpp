// The GUI host's live values offscreen: the panel and the results table follow a run of the fake
// option's lines on their own timer, as the host window shows them, while the instant clock moves
// the platform and the test speaks for the option's worker; and the window's status line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

#include "host/Cp1252.h"
#include "host/GuiSequence.h"
#include "host/gui/LivePanel.h"
#include "host/gui/ResultsTable.h"
#include "host/gui/StatusLine.h"
#include "platform/QtStart.h"
#include "tests/host/HostSessionFixture.h"

namespace {

using plat::Variant;

class LivePanelTest : public HostSessionTest {
protected:
    void SetUp() override {
        HostSessionTest::SetUp();
        m_host.Reset(plat::ComPtr<plat::IDispatch>(&Host()));
        panel.OnResults([this](const std::string& text) { results.Take(text); });
        panel.SetHost(&Host());
        panel.show();
        results.show();
    }
    void TearDown() override {
        // The run was the test's own and has gone.
        m_stepper.stop();
        QObject::disconnect(&m_stepper, nullptr, nullptr, nullptr);
        panel.SetRun(nullptr);
        m_run.reset();
        m_seq.reset();
        panel.SetHost(nullptr);
        HostSessionTest::TearDown();
    }
    // The window thread's events, the panel's timer among them, until `done` (at most 5 s).
    bool Until(const std::function<bool()>& done) {
        QElapsedTimer spent;
        spent.start();
        while (!done()) {
            if (spent.elapsed() > 5000) return false;
            QEventLoop loop;
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return true;
    }
    // A run of these lines, stepped as the host window's timer steps it.
    CGuiRun& Follow(const std::vector<std::string>& lines) {
        m_seq = std::make_unique<CGuiSequence>(m_session->Option(), Host());
        for (const std::string& line : lines) EXPECT_EQ(m_seq->AddText(line, 99), "") << line;
        m_run = std::make_unique<CGuiRun>(m_session->Option(), Host(), m_seq->Lines(), CGuiRun::stOPTIONS{});
        panel.SetRun(m_run.get());
        m_run->Start();
        m_stepper.setInterval(50);
        QObject::connect(&m_stepper, &QTimer::timeout, [this] { m_run->Step(); });
        m_stepper.start();
        return *m_run;
    }
    // What the option's worker would show on the host's status line.
    void Show(const std::string& text) {
        ASSERT_TRUE(plat::Succeeded(m_host.Call("DisplayStatus", {Variant::Int(1), Variant::Text(text)})));
    }
    static double Number(const QLabel* label) { return label->text().split(' ').front().toDouble(); }
    std::string Text(const QLabel* label) const { return label->text().toStdString(); }

    CLivePanel panel;
    CResultsTable results;
    std::unique_ptr<CGuiSequence> m_seq;
    std::unique_ptr<CGuiRun> m_run;
    QTimer m_stepper;
    plat::DispatchCaller m_host;
};

constexpr int kField = 1, kTemperature = 0;

TEST_F(LivePanelTest, TheValuesChangeWhileALineRuns) {
    ASSERT_LE(CLivePanel::kRefresh_ms, 1000);
    ASSERT_EQ(Host().Model().SetField(2000.0, 100.0), 0);
    CGuiRun& run = Follow({"FKHNG abortable"});
    ASSERT_TRUE(Until([&] { return Text(panel.line) == "1 of 1: Fake: abortable"; })) << Text(panel.line);

    // The field ramps under the held line: its value, its state and the line's time left move on.
    ASSERT_TRUE(Until([&] { return Text(panel.states[kField]) == "rising to 2000.0 Oe"; }));
    const double field = Number(panel.values[kField]);
    EXPECT_EQ(Text(panel.optionText), "setting field to 2000.0 Oe");
    m_clock->Advance(5000);
    ASSERT_TRUE(Until([&] { return Number(panel.values[kField]) >= field + 500.0; })) << Text(panel.values[kField]);
    EXPECT_EQ(Number(panel.values[kField]), field + 500.0);
    EXPECT_EQ(Text(panel.values[kTemperature]), "300.000 K");
    EXPECT_EQ(Text(panel.states[kTemperature]), "stable");
    EXPECT_NE(Text(panel.timeLeft).find("15.0 s left"), std::string::npos) << Text(panel.timeLeft);
    m_clock->Advance(20000);
    ASSERT_TRUE(Until([&] { return Text(panel.states[kField]) == "stable"; }));
    EXPECT_EQ(Text(panel.values[kField]), "2000.0 Oe");

    // The option's progress fills the bar; the time left follows its rate (25 % in 2 s) and then the
    // clock.
    Show("Fake: step 5 of 20 (25%)");
    ASSERT_TRUE(Until([&] { return panel.bar->value() == 25; }));
    EXPECT_EQ(Text(panel.optionText), "Fake: step 5 of 20");
    m_clock->Advance(2000);
    Show("Fake: step 10 of 20 (50%)");
    ASSERT_TRUE(Until([&] { return panel.bar->value() == 50; }));
    EXPECT_NE(Text(panel.timeLeft).find(", 4.0 s left"), std::string::npos) << Text(panel.timeLeft);
    m_clock->Advance(1000);
    ASSERT_TRUE(Until([&] { return Text(panel.timeLeft).find(", 3.0 s left") != std::string::npos; }))
        << Text(panel.timeLeft);

    // The results the option shows land in the table, one row per channel.
    EXPECT_EQ(results.table->rowCount(), 0);
    Show(
        Utf8ToCp1252("Hall results: Ch1 RH = -0.0625 +/- 0.00125 cm\u00B3/C, u = 0.0021 cm\u00B3/C, flags = noise; "
                     "Ch2 no result"));
    ASSERT_TRUE(Until([&] { return results.table->rowCount() == 2; }));
    EXPECT_EQ(results.table->horizontalHeaderItem(1)->text(), QString::fromUtf8("RH (cm\u00B3/C)"));
    EXPECT_EQ(results.table->item(0, 1)->text(), "-0.0625");
    EXPECT_EQ(results.table->item(0, 4)->text(), "! noise");
    EXPECT_EQ(results.table->item(1, 1)->text(), "no result");
    EXPECT_EQ(results.table->columnSpan(1, 1), 4);
    EXPECT_EQ(results.title().left(26), "Last results: Hall results");
    EXPECT_EQ(panel.bar->value(), 50) << "a results text is no progress";

    run.Abort();
    ASSERT_TRUE(Until([&] { return run.Finished(); }));
    panel.SetRun(nullptr);
    EXPECT_EQ(Text(panel.line), "no sequence running");
    EXPECT_EQ(panel.bar->value(), 0);
}

// A line's results reach the table even when the next line starts before the panel looks; the
// next line's own texts are its progress, not the line before's.
TEST_F(LivePanelTest, ResultsOfALineThatEndedBetweenTwoLooks) {
    CGuiRun& run = Follow({"FKRUN measure", "FKHNG abortable"});
    ASSERT_TRUE(Until([&] { return Text(panel.line) == "2 of 2: Fake: abortable"; })) << Text(panel.line);
    ASSERT_TRUE(Until([&] { return results.table->rowCount() == 3; }));
    EXPECT_EQ(results.table->item(2, 1)->text(), "3.5");
    EXPECT_EQ(Text(panel.optionText), "run abortable");
    EXPECT_EQ(panel.bar->format(), "no estimate") << "the line before's 100% is not this line's";
    run.Abort();
    ASSERT_TRUE(Until([&] { return run.Finished(); }));
}

// A pause after the running line shows as such; the line after it starts its own time on resume.
TEST_F(LivePanelTest, APauseBetweenLinesAndTheResume) {
    CGuiRun& run = Follow({"FKHNG first", "FKHNG abortable"});
    run.Pause();
    ASSERT_TRUE(Until([&] { return Text(panel.line) == "1 of 2: Fake: first"; })) << Text(panel.line);
    Host().ReleaseHoldoff();
    ASSERT_TRUE(Until([&] { return run.GetState() == CGuiRun::State::Paused; }));
    ASSERT_TRUE(Until([&] { return panel.bar->format() == "paused"; }));
    EXPECT_EQ(Text(panel.line).rfind("paused before line 2 of 2: Fake: abortable", 0), 0u) << Text(panel.line);
    m_clock->Advance(60000);
    run.Resume();
    ASSERT_TRUE(Until([&] { return Text(panel.line) == "2 of 2: Fake: abortable"; })) << Text(panel.line);
    EXPECT_EQ(Text(panel.timeLeft).rfind("0.0 s", 0), 0u)
        << "the pause is not the line's time: " << Text(panel.timeLeft);
    run.Abort();
    ASSERT_TRUE(Until([&] { return run.Finished(); }));
}

// The status line cuts a text too long for it after a whole part, never inside a number.
TEST(WindowStatusLine, ATooLongTextIsCutAfterAWholePart) {
    const QString first = "Hall results: Ch1 RH = 0.00046 +/- 4.4e-08 ohm-cm/Oe";
    const QString second = first + ", u = 9.7e-06 ohm-cm/Oe";
    const QString text = second + "; Ch2 no result";
    const QString more = QString::fromUtf8(" \u2026");
    struct Row {
        qsizetype room;  // characters
        QString shown;
    };
    const Row rows[] = {
        {text.size(), text},
        {second.size() + 2, second + more},
        {text.size() - 1, second + more},
        {second.size() + 1, first + more},
        {12, "Hall resul" + more},
        {2, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.room);
        EXPECT_EQ(CStatusLine::Fit(text, [&](const QString& s) { return s.size() <= r.room; }), r.shown);
    }

    // In the window: the line follows its width, and its tooltip has the whole text.
    CStatusLine line;
    line.resize(QFontMetrics(line.font()).horizontalAdvance(second + more) + 4, 20);
    line.show();
    line.SetMessage(text);
    EXPECT_EQ(line.text(), second + more);
    EXPECT_EQ(line.toolTip(), text);
    line.resize(2000, 20);
    EXPECT_EQ(line.text(), text);
}

}  // namespace

int main(int argc, char** argv) {
    plat::UseOffscreenWithoutDisplay();
    plat::PrepareQtProgram(false);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
