// The GUI host's logic without windows: the option's menu items as menus, the sequence list's
// line objects, and the run stepped as the window thread's timer steps it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/GuiSequence.h"
#include "host/MenuTree.h"
#include "tests/host/HostSessionFixture.h"
#include "tests/host/OptionMenuPaths.h"

namespace {

// Ids count up from 32001 in the order of kOptionMenuPaths, so a path added or moved in that list
// shifts the fixed ids the tests below expect, such as 32005 and 32011.
std::vector<stMENU_ITEM> OptionMenus() {
    const auto& paths = kOptionMenuPaths;
    std::vector<stMENU_ITEM> items;
    int id = 32001;
    // A braced list is evaluated left to right, so the comparison sees the id already incremented.
    // The item numbered 32006 compares 32007 > 32007 and gets false; the one numbered 32007
    // compares 32008 > 32007 and is the first to get true.
    for (const char* p : paths) items.push_back({id++, p, id > 32007});
    return items;
}

// The five top names keep their ampersands and their order here. That order matters to the rest of
// the test, which reaches the submenus by index: top[1] is Sample, top[2] Utilities and top[3]
// View.
TEST(MenuTree, OptionItemsInTheHostsMenuOrder) {
    std::vector<stMENU_NODE> top = BuildMenuTree(OptionMenus());
    std::vector<std::string> names;
    for (const stMENU_NODE& n : top) names.push_back(n.name);
    EXPECT_EQ(names, (std::vector<std::string>{"&Measure", "&Sample", "&Utilities", "&View", "&Help"}));
    // "&Utilities,Resistra" is an item and the submenu of the two after it.
    const stMENU_NODE& resistra = top[2].children.at(0);
    EXPECT_EQ(resistra.name, "Resistra");
    // The node keeps its own command id although it has children, so a node with a submenu may
    // also be an item that can be chosen.
    EXPECT_EQ(resistra.id, 32001);
    ASSERT_EQ(resistra.children.size(), 2u);
    EXPECT_EQ(resistra.children[1].name, "Switch Utility");
    EXPECT_EQ(top[1].children[1].name, "&Install...");
    // Install has id 32011, above the limit in OptionMenus, so it is enabled; the first View entry
    // below lies under the limit and must come out disabled. Together they show that the flag
    // reaches the tree's nodes.
    EXPECT_TRUE(top[1].children[1].enabled);
    EXPECT_FALSE(top[3].children[0].enabled);
    // The comma alone separates the levels of a path. The blank in "Resistra Log" belongs to the
    // name, so the entry does not end up as a child of Resistra.
    EXPECT_EQ(top[3].children.size(), 2u) << "Resistra and Resistra Log are two items";
}

// Upper and lower case do not matter in a path either, as the "&view,resistra log" row shows. A
// bare "&Utilities" names a submenu without an item of its own and is not found, and neither is an
// empty path.
TEST(MenuTree, FindsAnItemByItsPathWithOrWithoutAccessKeys) {
    struct {
        const char* path;
        int id;
    } cases[] = {{"&Sample,&Install...", 32011},
                 {"Sample,Install...", 32011},
                 {"&view,resistra log", 32005},
                 {"&Utilities,Resistra", 32001},
                 {"&Utilities", 0},
                 {"&View,Resistra,Log", 0},
                 {"", 0}};
    for (const auto& k : cases) {
        std::optional<stMENU_ITEM> item = FindMenuItem(OptionMenus(), k.path);
        // An empty optional is turned into 0 for the comparison; no item can have that id, because
        // OptionMenus starts at 32001.
        EXPECT_EQ(item ? item->id : 0, k.id) << k.path;
    }
    EXPECT_EQ(WithoutAccessKeys("&Sample,&Install..."), "Sample,Install...");
    // A doubled ampersand stands for one literal ampersand, so it shrinks to one instead of
    // vanishing like an access key mark.
    EXPECT_EQ(WithoutAccessKeys("R&&D"), "R&D");
}

// The derived class adds nothing to the fixture; it gives these tests a suite name of their own,
// while m_session and m_tmp are inherited from HostSessionTest.
class GuiSequence : public HostSessionTest {};

// The list is followed through one life: after the adds it reads "FKRUN one", the line made by
// Add, "host wait 1". The refused texts in between leave no trace, neither in the list nor as live
// line objects.
TEST_F(GuiSequence, AddsEditsMovesRemovesAndSavesLines) {
    CGuiSequence seq(m_session->Option(), Host());
    EXPECT_EQ(seq.Kinds(), (std::vector<std::string>{"FKRUN", "FKHNG"}));
    EXPECT_EQ(seq.Add("FKRUN", 0), CGuiSequence::AddResult::Added);
    EXPECT_EQ(seq.Add("NOPE", 0), CGuiSequence::AddResult::NoKind);
    // An empty string means the line went in; any other result is the reason for the refusal.
    // Index 0 puts it before the line that Add made.
    EXPECT_EQ(seq.AddText("FKRUN one", 0), "");
    // Index 5 lies past the end of the two lines there are, and the line is appended rather than
    // refused.
    EXPECT_EQ(seq.AddText("host wait 1", 5), "");
    EXPECT_EQ(seq.AddText("FKRUN bad", 0), "rejected");
    // Two reasons given for one refusal arrive joined by a semicolon. Without a reason, as in the
    // line before, the text is the plain word "rejected".
    EXPECT_EQ(seq.AddText("FKRUN bad why", 0), "fake refusal; its second reason");
    EXPECT_EQ(seq.AddText("FKXX a", 0), "no measurement is registered as FKXX");
    ASSERT_EQ(seq.Lines().size(), 3u);
    EXPECT_EQ(seq.Lines()[0].shown, "Fake: one");
    EXPECT_EQ(seq.Lines()[2].shown, "host wait 1");
    // Three lines but two objects: a host line is kept as text and has no line object of the
    // option behind it.
    EXPECT_EQ(LiveLineObjects(), 2) << "the rejected line's object is destroyed";
    EXPECT_TRUE(seq.Edit(0));
    EXPECT_FALSE(seq.Edit(2)) << "a host line has no editor";
    // The host line goes from index 2 to index 0 and the other two slide down. The two moves after
    // it would leave the list at its top and at its bottom, so they return false and change
    // nothing.
    EXPECT_TRUE(seq.Move(2, -2));
    EXPECT_FALSE(seq.Move(0, -1));
    EXPECT_FALSE(seq.Move(2, 1));
    EXPECT_EQ(seq.Lines()[0].stored, "host wait 1");
    const std::string path = m_tmp.Path() + "/saved.seq";
    std::string error;
    ASSERT_TRUE(seq.Save(path, &error)) << error;
    // Each line ends in CR LF. The third is the one made by Add, which has no stored text and is
    // therefore written as an empty line.
    EXPECT_EQ(testing_support::ReadFile(path), "host wait 1\r\nFKRUN one\r\n\r\n");
    // Index 1 is "FKRUN one" since the move, so one of the two line objects goes with it.
    seq.Remove(1);
    EXPECT_EQ(LiveLineObjects(), 1);
    // The missing folder makes the save fail; the message must carry both the path and the
    // system's reason.
    EXPECT_FALSE(seq.Save(m_tmp.Path() + "/no/such/folder/x.seq", &error));
    EXPECT_NE(error.find("/no/such/folder/x.seq: No such file or directory"), std::string::npos) << error;
}

TEST_F(GuiSequence, LoadReplacesTheListAndNamesTheRejectedLines) {
    testing_support::WriteFile(m_tmp.Path() + "/in.seq",
                               "FKRUN a\r\n; note\r\nFKRUN bad\r\nhost bogus\r\nFKHNG b\r\nFKRUN bad why\r\n");
    CGuiSequence seq(m_session->Option(), Host());
    EXPECT_EQ(seq.AddText("FKRUN old", 0), "");
    std::vector<std::string> problems = seq.Load(m_tmp.Path() + "/in.seq");
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "line 3: FKRUN bad rejected (rejected)");
    // The text in the brackets comes from the check of host lines, not from the fake option, so
    // the start alone is compared.
    EXPECT_EQ(problems[1].rfind("line 4: host bogus rejected (", 0), 0u) << problems[1];
    EXPECT_EQ(problems[2], "line 6: FKRUN bad why rejected (fake refusal; its second reason)");
    ASSERT_EQ(seq.Lines().size(), 2u);
    EXPECT_EQ(seq.Lines()[1].shown, "Fake: b");
    // Two objects for the two accepted lines: the one of "FKRUN old" was destroyed with the old
    // list, and the refused lines left none behind.
    EXPECT_EQ(LiveLineObjects(), 2);
    // A file that cannot be read gives a single problem for the whole file.
    EXPECT_EQ(seq.Load(m_tmp.Path() + "/none.seq").size(), 1u);
    EXPECT_EQ(seq.Lines().size(), 2u) << "a file that cannot be read leaves the list";
}

// Steps until the run ends or the bound is spent; each step is one tick of the window's timer,
// 50 ms of clock time. The option's worker threads get a moment of real time to run between ticks.
CGuiRun::State StepToEnd(CGuiRun& run, int steps = 2000) {
    // The bound of 2000 ticks is 100 s of clock time. If it is spent, the unfinished state is
    // returned and the caller's comparison fails, so a line that never ends cannot hang the test.
    for (int i = 0; i < steps && !run.Finished(); ++i) {
        run.Step();
        // Leaving before the sleep keeps the clock from moving on after the run has ended.
        if (run.Finished()) break;
        plat::Sleep(50);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return run.GetState();
}

// The four lines cover a line of the option that ends by itself, one named for its worker, and a
// host line between them; a step may start the next line when the one before has let go of the
// hold-off.
TEST_F(GuiSequence, RunStartsEachLineWhenThePreviousReleasedTheHoldoff) {
    CGuiSequence seq(m_session->Option(), Host());
    for (const char* line : {"FKRUN first", "FKRUN worker", "host wait 2", "FKRUN last"})
        ASSERT_EQ(seq.AddText(line, 9), "");
    CGuiRun run(m_session->Option(), Host(), seq.Lines(), {});
    run.Start();
    EXPECT_EQ(StepToEnd(run), CGuiRun::State::Completed);
    // The host's own wait is carried out by the host and leaves no entry here, so four lines give
    // three names.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"first", "worker", "last"}));
    EXPECT_EQ(Host().MacroState(), 0);
    // The time taken depends on the threads, so the text is compared up to the number.
    EXPECT_EQ(run.Progress().rfind("4 lines finished in ", 0), 0u) << run.Progress();
}

// Two ways to end a line that does not finish by itself: the user's abort, then the time limit.
// Both must leave the host's macro state at 0, or the host would still count a sequence as
// running.
TEST_F(GuiSequence, AbortAndTimeOut) {
    CGuiSequence seq(m_session->Option(), Host());
    ASSERT_EQ(seq.AddText("FKHNG abortable", 0), "");
    ASSERT_EQ(seq.AddText("FKRUN never", 1), "");
    {
        CGuiRun run(m_session->Option(), Host(), seq.Lines(), {});
        run.Start();
        EXPECT_EQ(Host().MacroState(), 1);
        // The clock is not advanced between these steps, so the line cannot reach its time limit
        // here. A Step that waited for the hold-off would never come back.
        for (int i = 0; i < 5; ++i) run.Step();
        EXPECT_FALSE(run.Finished()) << "Step returns while a line holds the hold-off";
        EXPECT_EQ(run.Current(), 0u);
        EXPECT_EQ(run.Progress().rfind("line 1 of 2: Fake: abortable (", 0), 0u) << run.Progress();
        run.Abort();
        // With a line running, Abort asks for the end and the ticks that follow see it through,
        // which is why the run is stepped on here.
        EXPECT_EQ(StepToEnd(run), CGuiRun::State::Aborted);
        EXPECT_EQ(run.Progress(), "aborted at line 1 of 2") << "the hung line ended; the next did not start";
    }
    EXPECT_EQ(Runs(), std::vector<std::string>{"abortable"});

    seq.Remove(0);
    ASSERT_EQ(seq.AddText("FKHNG stuck", 0), "");
    CGuiRun::stOPTIONS options;
    // Both limits are in milliseconds. At 50 ms a tick they add up to 60 ticks, far under the 2000
    // that StepToEnd allows, so the run ends by its own limit and not by the helper's.
    options.lineTimeout_ms = 2000;
    options.abortGrace_ms = 1000;
    CGuiRun stuck(m_session->Option(), Host(), seq.Lines(), options);
    stuck.Start();
    EXPECT_EQ(StepToEnd(stuck), CGuiRun::State::TimedOut);
    EXPECT_EQ(stuck.Progress(), "line 1 of 2 did not release the hold-off within 2 s");
    EXPECT_EQ(Host().MacroState(), 0);
}

// The list is compared whole after most steps, because a wrong index shows up as the right lines
// in the wrong places. Adding at index 9 appends, which keeps the order of the array.
TEST_F(GuiSequence, CopyCutPasteMoveAndDeleteGroupsOfLines) {
    CGuiSequence seq(m_session->Option(), Host());
    for (const char* line : {"FKRUN a", "host wait 1", "FKRUN b", "FKRUN c"}) ASSERT_EQ(seq.AddText(line, 9), "");
    auto stored = [&] { return seq.StoredLines(); };
    // The clipboard holds the file lines of the chosen lines in list order, whatever the order picked.
    const std::string copied = seq.CopyText({3, 0, 3});
    // Rows 3, 0 and 3 were asked for: they are sorted, and the row named twice is copied once.
    EXPECT_EQ(copied, "FKRUN a\r\nFKRUN c\r\n");
    size_t pasted = 0;
    // The two lines go in before index 2, so "FKRUN b" moves from there to index 4.
    EXPECT_TRUE(seq.PasteText(copied, 2, &pasted).empty());
    EXPECT_EQ(pasted, 2u);
    EXPECT_EQ(stored(),
              (std::vector<std::string>{"FKRUN a", "host wait 1", "FKRUN a", "FKRUN c", "FKRUN b", "FKRUN c"}));
    EXPECT_EQ(LiveLineObjects(), 5) << "a pasted line is a line object of its own";

    // A text from elsewhere: notes and blank lines are skipped, a refused line is named and the rest go in.
    std::vector<std::string> problems = seq.PasteText("; note\nhost wait 7\n\nFKRUN bad\nFKXX q\n", 99, &pasted);
    // The count is set anew by each paste: it goes from 2 to 1 and does not add up to 3. Index 99
    // is past the end, so that one line is appended.
    EXPECT_EQ(pasted, 1u);
    ASSERT_EQ(problems.size(), 2u);
    // The numbers count the lines of the pasted text, skipped ones included: the note is 1, the
    // wait 2, the blank 3, the refused ones 4 and 5.
    EXPECT_EQ(problems[0], "line 4: FKRUN bad rejected (rejected)");
    EXPECT_EQ(problems[1], "line 5: FKXX q rejected (no measurement is registered as FKXX)");
    EXPECT_EQ(stored().back(), "host wait 7");

    // A group moves together, keeping its gaps; at an end of the list nothing moves.
    std::vector<size_t> rows{1, 3};
    // The rows are passed in and out. After a move they name the new places of the same lines, so
    // a selection can follow its group.
    EXPECT_TRUE(seq.Move(rows, -1));
    EXPECT_EQ(rows, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(stored()[0], "host wait 1");
    EXPECT_EQ(stored()[2], "FKRUN c");
    // Row 0 cannot go up, so row 2 stays as well although it has room; moving it alone would close
    // the gap in the group.
    EXPECT_FALSE(seq.Move(rows, -1));
    EXPECT_EQ(rows, (std::vector<size_t>{0, 2}));
    rows = {5, 6};
    EXPECT_FALSE(seq.Move(rows, 1)) << "the last line cannot go down";
    rows = {4, 5};
    // Rows 4 and 5 each go down by one, and "host wait 7", which was row 6, ends up above both at
    // row 4.
    EXPECT_TRUE(seq.Move(rows, 1));
    EXPECT_EQ(rows, (std::vector<size_t>{5, 6}));
    EXPECT_EQ(stored(), (std::vector<std::string>{"host wait 1", "FKRUN a", "FKRUN c", "FKRUN a", "host wait 7",
                                                  "FKRUN b", "FKRUN c"}));

    // Cut is a copy and a delete of the same lines.
    const std::string cut = seq.CopyText({1, 2});
    // The indexes all refer to the list as it was before the call, in whatever order they come,
    // and the repeated 2 removes one line, not two.
    seq.Remove(std::vector<size_t>{2, 1, 2});
    EXPECT_EQ(cut, "FKRUN a\r\nFKRUN c\r\n");
    EXPECT_EQ(stored(), (std::vector<std::string>{"host wait 1", "FKRUN a", "host wait 7", "FKRUN b", "FKRUN c"}));
    EXPECT_EQ(LiveLineObjects(), 3);
}

TEST_F(GuiSequence, KnowsWhetherTheListDiffersFromItsFile) {
    const std::string path = m_tmp.Path() + "/day.seq";
    testing_support::WriteFile(path, "FKRUN a\r\nhost wait 1\r\n");
    CGuiSequence seq(m_session->Option(), Host());
    EXPECT_TRUE(seq.Load(path).empty());
    EXPECT_FALSE(seq.Modified());
    EXPECT_EQ(seq.Path(), path);
    // The two lines trade places, so the list no longer matches the file until it is saved.
    EXPECT_TRUE(seq.Move(1, -1));
    EXPECT_TRUE(seq.Modified());
    std::string error;
    ASSERT_TRUE(seq.Save(path, &error)) << error;
    EXPECT_FALSE(seq.Modified());
    EXPECT_FALSE(seq.Move(0, -1));
    EXPECT_FALSE(seq.Modified()) << "a move that did not happen changes nothing";

    // A file with a refused line: saving the list over it would lose that line, so it has no path.
    testing_support::WriteFile(path, "FKRUN a\r\nFKRUN bad\r\n");
    // One problem is reported while "FKRUN a" is still loaded, so the list is usable but shorter
    // than its file.
    EXPECT_EQ(seq.Load(path).size(), 1u);
    EXPECT_TRUE(seq.Path().empty());
    EXPECT_TRUE(seq.Modified());
}

TEST_F(GuiSequence, RunsFromTheChosenLine) {
    CGuiSequence seq(m_session->Option(), Host());
    for (const char* line : {"FKRUN first", "FKRUN second", "host wait 2", "FKRUN last"})
        ASSERT_EQ(seq.AddText(line, 9), "");
    {
        CGuiRun run(m_session->Option(), Host(), seq.Lines(), {});
        // Start takes an index counted from 0, whereas the progress texts count lines from 1.
        // Starting at 1 leaves "FKRUN second", the wait and "FKRUN last", the three lines reported
        // as finished.
        run.Start(1);
        EXPECT_EQ(StepToEnd(run), CGuiRun::State::Completed);
        EXPECT_EQ(run.First(), 1u);
        EXPECT_EQ(run.Progress().rfind("3 lines finished in ", 0), 0u) << run.Progress();
    }
    EXPECT_EQ(Runs(), (std::vector<std::string>{"second", "last"})) << "the line before the chosen one does not run";
    CGuiRun last(m_session->Option(), Host(), seq.Lines(), {});
    last.Start(3);
    EXPECT_EQ(StepToEnd(last), CGuiRun::State::Completed);
    EXPECT_EQ(Runs().back(), "last");
    // The names add up over the runs of one test: two from the first run and one from the second.
    EXPECT_EQ(Runs().size(), 3u);
    CGuiRun past(m_session->Option(), Host(), seq.Lines(), {});
    // Nothing is there to run, so the state is final as soon as Start returns, without a Step.
    past.Start(9);
    EXPECT_EQ(past.GetState(), CGuiRun::State::Completed);
    EXPECT_EQ(Runs().size(), 3u) << "a start past the end runs nothing";
    EXPECT_EQ(Host().MacroState(), 0);
}

// FKHNG holds the hold-off until the test releases it, as the option does when its line is done.
TEST_F(GuiSequence, PausesAfterTheRunningLineAndResumes) {
    CGuiSequence seq(m_session->Option(), Host());
    for (const char* line : {"FKHNG one", "host wait 30", "FKRUN three"}) ASSERT_EQ(seq.AddText(line, 9), "");
    CGuiRun run(m_session->Option(), Host(), seq.Lines(), {});
    run.Start();
    run.Pause();
    for (int i = 0; i < 3; ++i) run.Step();
    EXPECT_EQ(run.GetState(), CGuiRun::State::Running) << "the running line is not cut short";
    // The 30 s are those of the host wait. The two FK lines give no estimate and are counted as
    // such; once the first has ended, one of them is left.
    EXPECT_NE(
        run.Progress().find("Fake: one (0.0 s) pausing after it; about 30.0 s left (2 lines not wholly estimated)"),
        std::string::npos)
        << run.Progress();
    Host().ReleaseHoldoff();
    run.Step();
    ASSERT_EQ(run.GetState(), CGuiRun::State::Paused);
    EXPECT_FALSE(run.Finished());
    // While paused, the current index already points at the line that Resume will start, not at
    // the one that ended.
    EXPECT_EQ(run.Current(), 1u);
    EXPECT_EQ(run.Progress(),
              "paused before line 2 of 3: host wait 30; about 30.0 s left (1 line not wholly estimated)");
    EXPECT_DOUBLE_EQ(run.Left_s(), 30.0);
    for (int i = 0; i < 5; ++i) run.Step();
    EXPECT_EQ(run.GetState(), CGuiRun::State::Paused) << "nothing starts while paused";
    EXPECT_EQ(Runs(), std::vector<std::string>{"one"});
    EXPECT_EQ(Host().MacroState(), 1) << "a paused sequence still counts as running";
    run.Resume();
    // The wait of 30 s takes about 600 ticks of 50 ms, within the bound of StepToEnd.
    EXPECT_EQ(StepToEnd(run), CGuiRun::State::Completed);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(Host().MacroState(), 0);
}

TEST_F(GuiSequence, APauseTakenBackOrAskedOnTheLastLineDoesNotStopTheRun) {
    CGuiSequence seq(m_session->Option(), Host());
    for (const char* line : {"FKHNG one", "FKHNG two"}) ASSERT_EQ(seq.AddText(line, 9), "");
    CGuiRun run(m_session->Option(), Host(), seq.Lines(), {});
    run.Start();
    run.Pause();
    run.Resume();
    EXPECT_FALSE(run.PauseAsked());
    Host().ReleaseHoldoff();
    // A single step both ends line one and starts line two, so the run is never seen between the
    // lines unless it pauses.
    run.Step();
    EXPECT_EQ(run.GetState(), CGuiRun::State::Running);
    EXPECT_EQ(run.Current(), 1u);
    // Pause now falls on the last line. There is no line left to pause before, so the run must
    // complete rather than stay paused for good.
    run.Pause();
    Host().ReleaseHoldoff();
    EXPECT_EQ(StepToEnd(run), CGuiRun::State::Completed);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(GuiSequence, AbortWhilePausedEndsTheRunBeforeTheNextLine) {
    CGuiSequence seq(m_session->Option(), Host());
    for (const char* line : {"FKHNG one", "FKRUN two"}) ASSERT_EQ(seq.AddText(line, 9), "");
    CGuiRun run(m_session->Option(), Host(), seq.Lines(), {});
    run.Start();
    run.Pause();
    Host().ReleaseHoldoff();
    run.Step();
    ASSERT_EQ(run.GetState(), CGuiRun::State::Paused);
    run.Abort();
    EXPECT_EQ(run.GetState(), CGuiRun::State::Aborted);
    EXPECT_EQ(run.Progress(), "aborted before line 2 of 2");
    EXPECT_EQ(Runs(), std::vector<std::string>{"one"});
    EXPECT_EQ(Host().MacroState(), 0);
    EXPECT_EQ(run.Left_s(), 0.0);
}

}  // namespace
