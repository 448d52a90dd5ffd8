// The GUI host's sequence editor under the offscreen platform, driven by its keys as a user drives
// it: the clipboard, delete and move keys act on the selected lines while the list has the focus,
// the run keys reach the window's run, and a paused run shows in the list and on the Pause button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "host/GuiSequence.h"
#include "host/gui/SequenceEditor.h"
#include "platform/QtStart.h"
#include "tests/host/HostSessionFixture.h"

namespace {

// Key presses go to a real editor widget in an active window, and each test compares the stored
// lines, the selection or the list text that result. The editor edits the sequence it is attached
// to directly, while run, pause, resume, abort and messages arrive at hooks that only record them.
// No key therefore starts or stops a run: a test that needs one builds its own, drives it by hand
// and passes it to the editor again after each change. Sequence, window and session depend on each
// other, so they are built and torn down in opposite orders.
class SequenceEditorKeys : public HostSessionTest {
protected:
    void SetUp() override {
        HostSessionTest::SetUp();
        m_seq = std::make_unique<CGuiSequence>(m_session->Option(), Host());
        // Position 9 lies past the end, so each line is appended; an empty string returned means
        // the line was accepted.
        for (const char* line : {"FKRUN a", "host wait 30", "FKRUN b"}) ASSERT_EQ(m_seq->AddText(line, 9), "");
        CSequenceEditor::stHOOKS hooks;
        hooks.run = [this](size_t first) { m_runs.push_back(first); };
        hooks.pause = [this] { m_calls.push_back("pause"); };
        hooks.resume = [this] { m_calls.push_back("resume"); };
        hooks.abort = [this] { m_calls.push_back("abort"); };
        hooks.message = [this](const QString& text) { m_messages.push_back(text.toStdString()); };
        m_window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(m_window.get());
        m_editor = new CSequenceEditor(m_paths.dataDir, hooks);
        m_log = new QPlainTextEdit("error log text");
        // The layout hands both widgets to the window as children, so the window deletes them and
        // the raw pointers are dead once it is reset.
        layout->addWidget(m_editor);
        layout->addWidget(m_log);
        m_editor->Attach(m_seq.get(), &Host());
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        // Keyboard focus needs an active window, so the list gets it only after this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        m_editor->list->setFocus();
    }
    void TearDown() override {
        // The editor holds a pointer to the sequence, and the sequence was built on the session's
        // option and host, so they go in this order.
        m_window.reset();
        m_seq.reset();
        HostSessionTest::TearDown();
    }

    void SelectRows(std::initializer_list<int> rows) {
        // Rows add to the selection one by one, so the old one is cleared first. Each row must
        // exist, because item() gives null outside the list.
        m_editor->list->clearSelection();
        for (int r : rows) m_editor->list->item(r)->setSelected(true);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* to = nullptr) {
        QTest::keyClick(to ? to : m_editor->list, key, modifiers);
    }
    std::vector<std::string> Lines() const { return m_seq->StoredLines(); }

    std::unique_ptr<CGuiSequence> m_seq;
    std::unique_ptr<QWidget> m_window;
    CSequenceEditor* m_editor = nullptr;
    QPlainTextEdit* m_log = nullptr;
    std::vector<size_t> m_runs;
    std::vector<std::string> m_calls, m_messages;
};

TEST_F(SequenceEditorKeys, ClipboardDeleteAndMoveKeysActOnTheSelectedLines) {
    // Selected as 2 then 0, yet copied in list order, each line ending in CR LF.
    SelectRows({2, 0});
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "FKRUN a\r\nFKRUN b\r\n");

    SelectRows({1});
    Key(Qt::Key_V, Qt::ControlModifier);
    // The paste goes in below selected row 1, so the two lines become rows 2 and 3.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"FKRUN a", "host wait 30", "FKRUN a", "FKRUN b", "FKRUN b"}));
    EXPECT_EQ(m_editor->Selected(), (std::vector<size_t>{2, 3})) << "the pasted lines are selected";

    Key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"FKRUN a", "FKRUN a", "FKRUN b", "host wait 30", "FKRUN b"}));
    EXPECT_EQ(m_editor->Selected(), (std::vector<size_t>{1, 2})) << "the moved lines stay selected";

    Key(Qt::Key_Delete);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"FKRUN a", "host wait 30", "FKRUN b"}));

    SelectRows({0});
    Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "FKRUN a\r\n");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"host wait 30", "FKRUN b"}));
    // Two lines remain but only the FKRUN one has a line object; the cut and deleted ones have
    // been destroyed.
    EXPECT_EQ(LiveLineObjects(), 1);

    // In the error log the keys are the log's own: nothing of the list is copied or deleted.
    SelectRows({1});
    m_log->setFocus();
    m_log->selectAll();
    Key(Qt::Key_C, Qt::ControlModifier, m_log);
    Key(Qt::Key_Delete, Qt::NoModifier, m_log);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "error log text");
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(SequenceEditorKeys, APasteNamesTheLinesItRefused) {
    QApplication::clipboard()->setText("FKRUN c\nFKRUN bad\n");
    SelectRows({2});
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Lines().back(), "FKRUN c");
    ASSERT_EQ(m_messages.size(), 1u);
    // The number counts lines of the pasted text, not of the sequence, and the good line before
    // the refused one stays.
    EXPECT_EQ(m_messages[0], "line 2: FKRUN bad rejected (rejected)");
}

TEST_F(SequenceEditorKeys, RunKeysReachTheRunAndAPausedRunShows) {
    Key(Qt::Key_F5);
    SelectRows({1});
    Key(Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(m_runs, (std::vector<size_t>{0, 1})) << "F5 runs from the first line, Ctrl+F5 from the selected one";

    // An FKHNG line does not release the hold-off by itself, so the run stays on row 0 until the
    // test releases it.
    ASSERT_EQ(m_seq->AddText("FKHNG held", 0), "");
    CGuiRun run(m_session->Option(), Host(), m_seq->Lines(), {});
    run.Start();
    m_editor->SetRun(&run);
    const size_t before = Lines().size();
    SelectRows({1});
    Key(Qt::Key_Delete);
    Key(Qt::Key_F5);
    EXPECT_EQ(Lines().size(), before) << "the list is not edited while it runs";
    EXPECT_EQ(m_runs.size(), 2u);
    EXPECT_EQ(m_editor->list->item(0)->text().toStdString(), "> Fake: held");

    Key(Qt::Key_F6);
    EXPECT_EQ(m_calls, std::vector<std::string>{"pause"});
    // The hook only noted the key, so the pause is requested here; it takes effect once the held
    // line ends.
    run.Pause();
    m_editor->SetRun(&run);
    EXPECT_EQ(m_editor->pauseButton->text().toStdString(), "Resume") << "a pause asked for can be taken back";
    Host().ReleaseHoldoff();
    run.Step();
    ASSERT_EQ(run.GetState(), CGuiRun::State::Paused);
    m_editor->SetRun(&run);
    EXPECT_EQ(m_editor->list->item(1)->text().toStdString(), "|| Fake: a") << "the line that runs next";
    // Left are FKRUN a, the 30 s wait and FKRUN b: only the wait has a known time, hence 30.0 s
    // and two lines without a full estimate.
    EXPECT_NE(m_editor->estimate->text().toStdString().find("; left: about 30.0 s (2 lines not wholly estimated)"),
              std::string::npos)
        << m_editor->estimate->text().toStdString();
    Key(Qt::Key_F6);
    Key(Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(m_calls, (std::vector<std::string>{"pause", "resume", "abort"}));
    run.Abort();
    // The run is a local, while the editor lives until TearDown, so it is detached before the run
    // is destroyed.
    m_editor->SetRun(nullptr);
}

// The window redraws the list each time the run moves on to another line: a user who scrolled
// down to watch the lines of a long sequence keeps the place they scrolled to.
TEST_F(SequenceEditorKeys, TheListKeepsItsScrollWhenTheRunMovesOn) {
    ASSERT_EQ(m_seq->AddText("FKHNG held", 0), "");
    for (int i = 0; i < 80; ++i) ASSERT_EQ(m_seq->AddText("host wait 1", 9999), "");
    m_window->resize(400, 300);
    // The lines were added behind the editor's back, so the list is redrawn; row 0 given here is
    // the selection that the later Refresh(-1) must keep.
    m_editor->Refresh(0);
    CGuiRun run(m_session->Option(), Host(), m_seq->Lines(), {});
    run.Start();
    m_editor->SetRun(&run);
    // Pending layout work has to finish first, or the scroll range would not yet match the long
    // list.
    QApplication::processEvents();
    m_editor->list->scrollToBottom();
    QApplication::processEvents();
    const int bottom = m_editor->list->verticalScrollBar()->value();
    ASSERT_GT(bottom, 0) << "the list is longer than it shows";
    m_editor->Refresh(-1);  // as the window does when the marked line changes
    QApplication::processEvents();
    EXPECT_EQ(m_editor->list->verticalScrollBar()->value(), bottom);
    EXPECT_EQ(m_editor->list->item(0)->text().toStdString(), "> Fake: held");
    EXPECT_EQ(m_editor->Selected(), (std::vector<size_t>{0})) << "the selection stays too";
    run.Abort();
    m_editor->SetRun(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    plat::UseOffscreenWithoutDisplay();
    plat::PrepareQtProgram(false);
    QApplication app(argc, argv);
    // On Unix the QApplication constructor adopts the user's locale, so the number format is set
    // back after it, whereas the platform choice has to come before it.
    plat::KeepNumbersInCLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
