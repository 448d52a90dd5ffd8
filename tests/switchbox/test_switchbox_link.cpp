// CSwitchBoxLink and its creation from the settings file, against a scripted serial library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "hardware/CHW_Sim.h"
#include "option/SwitchBoxCreation.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "switchbox/CSwitchBoxLink.h"
#include "switchbox/SwitchConfigurations.h"
#include "tests/support/TestSupport.h"

namespace {

using Journal = std::vector<std::string>;

// The scripted library, reached through its own handle (the same instance the link loads).
class FakePort {
public:
    // The same file loaded twice in one process gives one instance, so failures scripted through
    // this handle reach the link under test. If the load fails, the pointers stay null and ok()
    // reports it. The closing reset drops script and journal left by an earlier test in a library
    // that stayed loaded.
    FakePort() {
        m_handle = dlopen(FAKE_PORT_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) return;
        m_reset = reinterpret_cast<void (*)()>(dlsym(m_handle, "FAKEPORT_Reset"));
        m_failSends = reinterpret_cast<void (*)(int)>(dlsym(m_handle, "FAKEPORT_FailSends"));
        m_failSendsAfter = reinterpret_cast<void (*)(int, int)>(dlsym(m_handle, "FAKEPORT_FailSendsAfter"));
        m_failOpens = reinterpret_cast<void (*)(int, int)>(dlsym(m_handle, "FAKEPORT_FailOpens"));
        m_journal = reinterpret_cast<const char* (*)()>(dlsym(m_handle, "FAKEPORT_Journal"));
        m_box = reinterpret_cast<void (*)(unsigned)>(dlsym(m_handle, "FAKEPORT_Box"));
        m_noBox = reinterpret_cast<void (*)()>(dlsym(m_handle, "FAKEPORT_NoBox"));
        m_queue = reinterpret_cast<void (*)(const char*, int)>(dlsym(m_handle, "FAKEPORT_Queue"));
        m_reset();
    }
    ~FakePort() {
        // Gives back only this object's reference; a link that loaded the library holds its own.
        if (m_handle) dlclose(m_handle);
    }
    // A copy would close the same handle a second time.
    FakePort(const FakePort&) = delete;
    FakePort& operator=(const FakePort&) = delete;

    bool ok() const {
        return m_handle && m_reset && m_failSends && m_failSendsAfter && m_failOpens && m_journal && m_box && m_noBox &&
               m_queue;
    }
    // Scripts the next n sends to fail. A failed send is still journalled, with a trailing "!", as
    // in "SENDBYTE(B)!".
    void FailSends(int n) { m_failSends(n); }
    // The next `pass` sends succeed, then `n` fail.
    void FailSendsAfter(int pass, int n) { m_failSendsAfter(pass, n); }
    // The next n opens fail with the errno value given; later ones succeed again.
    void FailOpens(int n, int error) { m_failOpens(n, error); }
    void Reset() { m_reset(); }
    // A box behind the port answers relay queries; the relays (state-word bits) of `ignored` never move.
    void Box(unsigned ignored) { m_box(ignored); }
    // Queries sent from here on get no answer, so the read-back runs into its timeout.
    void NoBox() { m_noBox(); }
    // Bytes the next reads get before any answer.
    void Queue(const std::string& bytes) { m_queue(bytes.data(), static_cast<int>(bytes.size())); }
    // Splits the journal at its semicolons, one entry per library call in call order. An empty
    // journal gives an empty list.
    Journal Calls() const {
        Journal calls;
        std::stringstream text(m_journal());
        for (std::string call; std::getline(text, call, ';');) calls.push_back(call);
        return calls;
    }
    // The bytes SENDBYTE was given, in order.
    std::string Sent() const {
        std::string bytes;
        for (const std::string& call : Calls()) {
            // The prefix "SENDBYTE(" is nine characters long, so index 9 is the byte itself.
            // Entries marked "!" match too, which is why a letter lost and retried appears twice,
            // as in "ZZ".
            if (call.rfind("SENDBYTE(", 0) == 0) bytes += call[9];
        }
        return bytes;
    }

private:
    // The function pointers below are valid only while this handle is held.
    void* m_handle = nullptr;
    void (*m_reset)() = nullptr;
    void (*m_failSends)(int) = nullptr;
    void (*m_failSendsAfter)(int, int) = nullptr;
    void (*m_failOpens)(int, int) = nullptr;
    const char* (*m_journal)() = nullptr;
    void (*m_box)(unsigned) = nullptr;
    void (*m_noBox)() = nullptr;
    void (*m_queue)(const char*, int) = nullptr;
};

// The entry carries the line settings as well as the port, so a changed baud rate or parity fails
// the comparison too.
const std::string kOpen3 = "OPENCOM(COM3: baud=9600 data=8 parity=N stop=1)";

// Swaps the process-wide clock, message box and log file for recorded ones, so that tests can
// compare waits, boxes and log lines exactly. The relay shadow lives as long as the test and is
// shared by the links a test creates one after another.
class SwitchBoxLinkTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test calls through a null
        // function pointer.
        ASSERT_TRUE(m_fake.ok()) << dlerror();
        plat::SetMessageBoxPort(m_boxes);
        SetLogFilePath(m_dir.Path() + "/ResistraLog.txt");
        m_clock->ClearWaits();
    }
    // Box port and log path are global and would otherwise outlast the fixture's script and
    // temporary folder.
    void TearDown() override {
        plat::SetMessageBoxPort(nullptr);
        SetLogFilePath("");
    }

    // The texts of the log lines, without date, time and time stamp.
    std::vector<std::string> LogTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : testing_support::ReadLines(m_dir.Path() + "/ResistraLog.txt")) {
            std::size_t at = 0;
            // Steps to the fourth space, and the text begins after it: in "a b c d text" the
            // positions are 1, 3, 5 and 7, leaving "text". A line with fewer spaces is kept whole.
            for (int field = 0; field < 4 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
            texts.push_back(at == std::string::npos ? line : line.substr(at + 1));
        }
        return texts;
    }
    std::vector<uint32_t> Sleeps() const { return m_clock->Sleeps(); }

    // Must be declared before m_scopedClock, which is initialised from it; members are built in
    // declaration order.
    std::shared_ptr<plat::InstantClock> m_clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock m_scopedClock{m_clock};
    std::shared_ptr<plat::ScriptedMessageBox> m_boxes = std::make_shared<plat::ScriptedMessageBox>();
    // Holds the relay word the tests check, one hex digit per channel with channel 1 lowest. B, D
    // and F set bit 1 of channels 1, 2 and 3 (0x001, 0x010, 0x100); H, J and L set bit 2 (0x002,
    // 0x020, 0x200); Z clears the word.
    switchbox::CRelayShadow m_relays;
    testing_support::TempDir m_dir;
    FakePort m_fake;
};

// Covers a file that does not exist, a library lacking an entry point, and a complete one. The
// first two each show one warning captioned with the path, and the link stays usable as an object
// whose calls return -1.
TEST_F(SwitchBoxLinkTest, ConstructionReportsAMissingLibraryOrEntryPoint) {
    struct Row {
        std::string path;
        const char* message;  // nullptr: no box
        bool hasLibrary;
    };
    const Row rows[] = {
        {m_dir.Path() + "/system/libport.so", "AfxLoadLibrary, DLL is missing.", false},
        {FAKE_PORT_NOREAD_PATH, "AfxLoadLibrary, entry point is missing.", false},
        {FAKE_PORT_PATH, nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        m_boxes->Clear();
        // The constructor itself loads the library and shows the box, so the script of boxes is
        // cleared just before.
        CSwitchBoxLink link(false, row.path, m_relays);
        EXPECT_EQ(link.HasLibrary(), row.hasLibrary);
        const auto shown = m_boxes->Boxes();
        if (!row.message) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        // Must be fatal, because the lines below index the first box.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, row.message);
        EXPECT_EQ(shown[0].caption, row.path);
        // The mask 0xF0 keeps the icon bits of the message box flags and drops the button bits.
        EXPECT_EQ(shown[0].flags & 0xF0u, plat::MB_ICONWARNING);
        // Without a library nothing can open, close or send.
        EXPECT_EQ(link.OpenSwitchBox("COM3"), -1);
        EXPECT_EQ(link.CloseSwitchBox(), -1);
        EXPECT_EQ(link.SendSwitchCommand('B'), -1);
        EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), 0);  // nothing reached a box
    }
    // Holds for the loadable library too: constructing and destroying a link that was never opened
    // neither waits nor calls the port.
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_TRUE(m_fake.Calls().empty());
}

// HasLibrary() answers true for a simulated link although the path leads nowhere, so callers do
// not take it for a failed load. Open, send and close succeed without a wait, and the letter still
// moves the shadow.
TEST_F(SwitchBoxLinkTest, SimulatedLinkNeedsNoLibraryAndTouchesNoPort) {
    CSwitchBoxLink link(true, m_dir.Path() + "/nothing/libport.so", m_relays);
    EXPECT_TRUE(link.HasLibrary());
    EXPECT_TRUE(m_boxes->Boxes().empty());
    EXPECT_EQ(link.OpenSwitchBox("COM3"), 0);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(link.SendSwitchCommand('D'), 0);
    EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), 0x010);
    EXPECT_EQ(link.CloseSwitchBox(), 0);
    EXPECT_TRUE(Sleeps().empty());
}

TEST_F(SwitchBoxLinkTest, OpenAndCloseWaitForTheBox) {
    {
        // The inner scope ends the link's life before the journal is read, so the close made by
        // its destructor is part of the comparison.
        CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
        EXPECT_EQ(link.OpenSwitchBox("COM3"), 0);
        EXPECT_TRUE(link.IsOpen());
        // A successful open waits 2000 ms; the close further down adds 1000 ms.
        EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{2000}));
        EXPECT_EQ(link.CloseSwitchBox(), 0);
        EXPECT_FALSE(link.IsOpen());
        EXPECT_EQ(link.CloseSwitchBox(), 0);  // not open: nothing to close, no wait
        EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{2000, 1000}));
        // A device path goes to the library as given, just like a COM name. The link is left open
        // on purpose for the destructor.
        EXPECT_EQ(link.OpenSwitchBox("/dev/ttyUSB1"), 0);
    }
    // Destruction closes a link left open.
    EXPECT_EQ(m_fake.Calls(),
              (Journal{kOpen3, "CLOSECOM", "OPENCOM(/dev/ttyUSB1: baud=9600 data=8 parity=N stop=1)", "CLOSECOM"}));
    EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{2000, 1000, 2000, 1000}));
}

// A refused open returns nonzero, keeps the errno value and does not wait. The script fails one
// open only, so the second succeeds and sets the stored error back to 0.
TEST_F(SwitchBoxLinkTest, FailedOpenIsReportedNotHidden) {
    CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
    m_fake.FailOpens(1, EACCES);
    EXPECT_NE(link.OpenSwitchBox("COM3"), 0);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.LastOpenError(), EACCES);
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_EQ(link.OpenSwitchBox("COM3"), 0);
    EXPECT_EQ(link.LastOpenError(), 0);
}

// The serial library refuses a port another program holds with EBUSY; the message names it so.
TEST_F(SwitchBoxLinkTest, APortHeldByAnotherProgramIsNamedSo) {
    CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
    m_fake.FailOpens(1, EBUSY);
    EXPECT_NE(link.OpenSwitchBox("COM3"), 0);
    // EBUSY gets its own wording instead of the system's text; other codes, such as EACCES below,
    // show the number with the system's message.
    EXPECT_EQ(link.LastOpenErrorText(), "16 (in use by another program)");
    EXPECT_EQ(CSwitchBoxLink::OpenErrorText(EACCES), "13 (Permission denied)");
}

// A failed send closes the port, reopens it and tries the byte once more. With one failure the
// waits are 1000 for the close, 2000 for the reopen and 1000 after the send that worked; with two,
// the last wait is missing because a failed send does not wait. The log gives the byte as its
// decimal code, 66 for 'B'.
TEST_F(SwitchBoxLinkTest, SendRetriesOnceAfterReopening) {
    struct Row {
        int failures;
        int result;
        Journal calls;
        std::vector<uint32_t> sleeps;
        std::vector<std::string> log;
        int relays;  // the shadow afterwards, from 0x020
    };
    const Row rows[] = {
        {0, 0, {"SENDBYTE(B)"}, {1000}, {}, 0x021},
        {1,
         0,
         {"SENDBYTE(B)!", "CLOSECOM", kOpen3, "SENDBYTE(B)"},
         {1000, 2000, 1000},
         {"Error writing '66' to com port, retrying."},
         0x021},
        // The byte never reached the box, so its relay is not shown as moved.
        {2,
         -1,
         {"SENDBYTE(B)!", "CLOSECOM", kOpen3, "SENDBYTE(B)!"},
         {1000, 2000},
         {"Error writing '66' to com port, retrying.", "Failed writing '66' to com port."},
         0x020},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.failures << " failures");
        // Empties the log so that LogTexts() returns this row's lines alone.
        testing_support::WriteFile(m_dir.Path() + "/ResistraLog.txt", "");
        CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
        link.SetPortName("COM3");
        ASSERT_EQ(link.OpenSwitchBox(), 0);
        // Dropping the open's journal entry and wait makes the expected lists begin at the send.
        m_fake.Reset();
        m_clock->ClearWaits();
        // A simulated link on the same shadow brings it to 0x020 (Z clears, J sets) without adding
        // to the journal or the waits. A following B then gives 0x021 if it was delivered.
        CSwitchBoxLink simulated(true, "", m_relays);
        simulated.SendSwitchCommand('Z');
        simulated.SendSwitchCommand('J');
        m_fake.FailSends(row.failures);
        EXPECT_EQ(link.SendSwitchCommand('B'), row.result);
        EXPECT_EQ(m_fake.Calls(), row.calls);
        EXPECT_EQ(Sleeps(), row.sleeps);
        EXPECT_EQ(LogTexts(), row.log);
        EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), row.relays);
    }
}

// The send fails, the close waits 1000, and the reopen fails without a wait. The single entry in
// the list thus shows that neither an open nor a send succeeded, and the link ends up closed. 'Z'
// is logged as 90.
TEST_F(SwitchBoxLinkTest, RetryWithAFailedReopenStillFailsCleanly) {
    CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
    link.SetPortName("COM3");
    ASSERT_EQ(link.OpenSwitchBox(), 0);
    m_clock->ClearWaits();
    m_fake.FailSends(2);
    m_fake.FailOpens(1, ENOENT);
    EXPECT_EQ(link.SendSwitchCommand('Z'), -1);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{1000}));
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"Error writing '90' to com port, retrying.",
                                                    "Failed writing '90' to com port."}));
}

// What the engines log beside their own texts: the port and the cause of the last failure.
TEST_F(SwitchBoxLinkTest, TheLastProblemNamesThePortAndItsCause) {
    struct Row {
        const char* what;
        std::function<int(CSwitchBoxLink&)> act;  // after a successful open of COM3
        // An empty text also means that act must return 0; the loop ties the two together.
        std::string problem;
    };
    const std::vector<Row> rows = {
        {"nothing failed", [](CSwitchBoxLink& l) { return l.SendSwitchCommand('B'); }, ""},
        {"held by another program",
         [this](CSwitchBoxLink& l) {
             // The link already has COM3 open, yet the message must name the port that was just
             // asked for.
             m_fake.FailOpens(1, EBUSY);
             return l.OpenSwitchBox("/dev/ttyUSB0");
         },
         "The switch box port /dev/ttyUSB0 is in use by another program"},
        {"unplugged",
         [this](CSwitchBoxLink& l) {
             m_fake.FailOpens(1, ENOENT);
             return l.OpenSwitchBox("/dev/ttyUSB0");
         },
         "The switch box port /dev/ttyUSB0 cannot be opened: 2 (No such file or directory)"},
        {"a byte lost twice",
         [this](CSwitchBoxLink& l) {
             // Two failures use up the first try and the retry of 'Z', the first letter of the
             // configuration, so 'Z' is the one named.
             m_fake.FailSends(2);
             return l.SetSwitchConfiguration(2, 3, false);
         },
         "'Z' could not be sent to the switch box on COM3"},
        {"a byte lost and the port gone",
         [this](CSwitchBoxLink& l) {
             // The byte is lost and the reopen fails as well; the port's state, being the cause,
             // is reported rather than the letter.
             m_fake.FailSends(2);
             m_fake.FailOpens(1, EBUSY);
             return l.SendSwitchCommand('C');
         },
         "The switch box port COM3 is in use by another program"},
        {"no such configuration", [](CSwitchBoxLink& l) { return l.SetSwitchConfiguration(1, 9, false); },
         "the switch box has no configuration 9 of channel 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears failures a previous row left unused, which would otherwise hit this row's open.
        m_fake.Reset();
        CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
        link.SetPortName("COM3");
        ASSERT_EQ(link.OpenSwitchBox(), 0);
        // A nonzero result and a non-empty problem must come together.
        EXPECT_EQ(row.act(link) != 0, !row.problem.empty());
        EXPECT_EQ(link.LastProblem(), row.problem);
        // A port that opens again clears it.
        m_fake.Reset();
        ASSERT_EQ(link.OpenSwitchBox(), 0);
        EXPECT_EQ(link.LastProblem(), "");
    }
    // With no library the problem names the library path and not the port that was asked for.
    CSwitchBoxLink noLibrary(false, m_dir.Path() + "/none.so", m_relays);
    EXPECT_EQ(noLibrary.OpenSwitchBox("COM3"), -1);
    EXPECT_EQ(noLibrary.LastProblem(),
              "The switch box cannot be reached: the serial library " + m_dir.Path() + "/none.so is not loaded");
}

// Checks letters, relay word and waits together for real and simulated links. For channel 2,
// configuration 7 with Hall, Z clears the word, V sets 0x080, J 0x020 and P 0x040, giving 0x0E0; C
// adds no bit.
TEST_F(SwitchBoxLinkTest, SetSwitchConfigurationSendsItsLettersWithWaits) {
    struct Row {
        int channel;
        int configuration;
        bool hall;
        std::string sent;
        int relays;
    };
    const Row rows[] = {
        {2, 5, true, "ZVPC", 0x0C0},
        {2, 7, true, "ZVJPC", 0x0E0},
        {3, 2, false, "ZF", 0x100},
        {1, 8, false, "ZHNB", 0x007},
    };
    for (bool simulated : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.channel << "/" << row.configuration << " hall " << row.hall
                                            << " simulated " << simulated);
            // The link is new for each row but the shadow is not, so the leading Z matters: after
            // 0x0E0 from the second row, the third must end at 0x100 alone.
            CSwitchBoxLink link(simulated, FAKE_PORT_PATH, m_relays);
            ASSERT_EQ(link.OpenSwitchBox("COM3"), 0);
            m_fake.Reset();
            m_clock->ClearWaits();
            EXPECT_EQ(link.SetSwitchConfiguration(row.channel, row.configuration, row.hall), 0);
            EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), row.relays);
            EXPECT_EQ(m_fake.Sent(), simulated ? "" : row.sent);
            // Each letter: the send's own wait (real sends only), then the configuration's wait.
            const std::size_t waits = row.sent.size() * (simulated ? 1 : 2);
            EXPECT_EQ(Sleeps(), std::vector<uint32_t>(waits, 1000));
            m_fake.Reset();
        }
    }
}

// The letters are sent one by one, and the first one lost after its retry ends the sequence with
// -1. The shadow then shows the letters that did go out: with the third lost, Z has cleared J's
// 0x020 and V has set 0x080, while P and C left no trace.
TEST_F(SwitchBoxLinkTest, SetSwitchConfigurationReportsALostByteAndStopsThere) {
    // Channel 2, configuration 5, Hall: "ZVPC", from a shadow holding "J" (0x020).
    struct Row {
        const char* what;
        int pass;  // sends that succeed before the failures
        int failures;
        int result;
        std::string sent;
        std::vector<uint32_t> sleeps;
        int relays;
    };
    // In the recovering row Z costs two waits, the lost V a close and a reopen (1000, 2000), and
    // V, P and C two each, ten in all.
    const Row rows[] = {
        // A lost byte costs the retry's close and reopen (1000, 2000) and no wait of its own.
        {"every send fails", 0, 1000, -1, "ZZ", {1000, 2000}, 0x020},
        {"third letter lost", 2, 2, -1, "ZVPP", {1000, 1000, 1000, 1000, 1000, 2000}, 0x080},
        {"retry recovers", 1, 1, 0, "ZVVPC", {1000, 1000, 1000, 2000, 1000, 1000, 1000, 1000, 1000, 1000}, 0x0C0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_fake.Reset();
        CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
        ASSERT_EQ(link.OpenSwitchBox("COM3"), 0);
        // Z then J puts the shadow at 0x020, so a row in which even Z is lost can be told from one
        // in which Z cleared the word.
        ASSERT_EQ(link.SendSwitchCommand('Z'), 0);
        ASSERT_EQ(link.SendSwitchCommand('J'), 0);
        m_fake.Reset();
        m_clock->ClearWaits();
        // Scripted after the reset, so the count of passing sends starts at the configuration's
        // own Z.
        m_fake.FailSendsAfter(row.pass, row.failures);
        EXPECT_EQ(link.SetSwitchConfiguration(2, 5, true), row.result);
        EXPECT_EQ(m_fake.Sent(), row.sent);
        EXPECT_EQ(Sleeps(), row.sleeps);
        EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), row.relays);
    }
}

// Channels run from 1 to 3 and configurations from 1 to 8. Anything else is refused before the
// first letter: not even Z goes out, so the shadow keeps J's 0x020.
TEST_F(SwitchBoxLinkTest, SetSwitchConfigurationRejectsBadChannelOrConfiguration) {
    CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
    ASSERT_EQ(link.OpenSwitchBox("COM3"), 0);
    ASSERT_EQ(link.SendSwitchCommand('J'), 0);
    m_fake.Reset();
    m_clock->ClearWaits();
    const int bad[][2] = {{4, 1}, {0, 1}, {-1, 3}, {1, 0}, {1, 9}, {3, 100}};
    for (const auto& b : bad) {
        for (bool hall : {false, true}) EXPECT_EQ(link.SetSwitchConfiguration(b[0], b[1], hall), -1);
    }
    EXPECT_TRUE(m_fake.Calls().empty());
    EXPECT_TRUE(Sleeps().empty());
    EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), 0x020);
}

// Runs all 48 combinations of Hall, channel and configuration with the read-back left off. The
// bytes must equal the configuration table's letters, with no read among the calls.
TEST_F(SwitchBoxLinkTest, NeverQueriesAndNeverReads) {
    CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
    ASSERT_EQ(link.OpenSwitchBox("COM3"), 0);
    std::string expected;
    for (bool hall : {false, true}) {
        for (int channel = 1; channel <= 3; ++channel) {
            for (int configuration = 1; configuration <= 8; ++configuration) {
                // The result is not checked here; a refused or incomplete configuration would show
                // up as a difference in the bytes.
                link.SetSwitchConfiguration(channel, configuration, hall);
                expected += switchbox::ConfigurationLetters(channel, configuration, hall);
            }
        }
    }
    EXPECT_EQ(m_fake.Sent(), expected);
    for (const std::string& call : m_fake.Calls()) {
        EXPECT_EQ(call.find("READBYTE"), std::string::npos);
        if (call.rfind("SENDBYTE(", 0) == 0) {
            const char byte = call[9];
            // Queries are lower-case letters, so this range shuts them out; it leaves out 'Y' as
            // well.
            EXPECT_TRUE((byte >= 'A' && byte <= 'X') || byte == 'Z') << call;
        }
    }
}

// ---- the read-back ----

// Channel 2, configuration 5, Hall ("ZVPC", relays 180° and Hall on) read back with the channel's
// monitor-state queries "d", "j", "p", "v".
TEST_F(SwitchBoxLinkTest, TheReadBackFailsAConfigurationTheBoxDidNotSet) {
    using plat::InstantClock;
    struct Row {
        const char* what;
        // Runs after the open and the reset, since a reset would wipe the behaviour it scripts.
        std::function<void()> box;
        int result;
        std::string sent;
        std::vector<uint32_t> timedOut;  // the read-back's waits that ran out
        std::string problem;  // also the log line; "" when verified
    };
    const std::string what = "Channel 2, switch configuration 5: ";
    // The read-back stops at the first query without a usable answer, which is why those rows end
    // in "d"; wrong but readable answers let all four queries run. The message shows the channel's
    // own four bits, so 0x0C0 reads as 0xC, and with the 180 degree relay stuck as 0x8.
    const std::vector<Row> rows = {
        {"a box that obeys", [this] { m_fake.Box(0); }, 0, "ZVPCdjpv", {}, ""},
        {"a stuck 180 deg relay",
         [this] { m_fake.Box(1u << switchbox::RelayStateBit(switchbox::kPattern180, 2)); },
         CSwitchBoxLink::kNotVerified,
         "ZVPCdjpv",
         {},
         what + "the switch box reads back relays 0x8 (Hall), expected 0xC (180 deg pattern + Hall)"},
        {"a box that ignores every letter",
         [this] { m_fake.Box(0xFFF); },
         CSwitchBoxLink::kNotVerified,
         "ZVPCdjpv",
         {},
         what + "the switch box reads back relays 0x0 (none), expected 0xC (180 deg pattern + Hall)"},
        // Silence is no "off": the first query that goes unanswered ends the read-back.
        {"no answer",
         [this] { m_fake.NoBox(); },
         CSwitchBoxLink::kNotVerified,
         "ZVPCd",
         {300},
         what + "the switch box on COM3 did not answer the read-back of its polarity reverse relay ('d')"},
        {"garbage",
         [this] {
             // The stray byte waits ahead of the box's real answer, so it is what the first query
             // reads.
             m_fake.Box(0);
             m_fake.Queue("x");
         },
         CSwitchBoxLink::kNotVerified,
         "ZVPCd",
         {},
         what + "the switch box on COM3 answered \"x\" to the read-back of its polarity reverse relay ('d')"},
        {"a control character",
         [this] {
             // A character that cannot be printed is reported as a hex code instead of in quotes.
             m_fake.Box(0);
             m_fake.Queue("\x07");
         },
         CSwitchBoxLink::kNotVerified,
         "ZVPCd",
         {},
         what + "the switch box on COM3 answered 0x07 to the read-back of its polarity reverse relay ('d')"},
        // The box's line discards NUL characters; they are no answer.
        {"NULs before the answers",
         [this] {
             // Built with an explicit length, because a plain literal would end at its first NUL.
             // The NULs are skipped without a timeout, and the configuration verifies.
             m_fake.Box(0);
             m_fake.Queue(std::string(3, '\0'));
         },
         0,
         "ZVPCdjpv",
         {},
         ""},
        {"a query that cannot be sent",
         [this] {
             // Four sends pass for Z, V, P and C, and the fifth, the query 'd', fails. It appears
             // once in the sent bytes: a lost query is not retried through a reopen as a letter
             // is.
             m_fake.Box(0);
             m_fake.FailSendsAfter(4, 1);
         },
         CSwitchBoxLink::kNotVerified,
         "ZVPCd",
         {},
         what + "the read-back query 'd' could not be sent to the switch box on COM3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        testing_support::WriteFile(m_dir.Path() + "/ResistraLog.txt", "");
        CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
        // The read-back is off unless switched on.
        link.SetVerify(true);
        link.SetPortName("COM3");
        ASSERT_EQ(link.OpenSwitchBox(), 0);
        m_fake.Reset();
        m_clock->ClearWaits();
        row.box();
        EXPECT_EQ(link.SetSwitchConfiguration(2, 5, true), row.result);
        EXPECT_EQ(m_fake.Sent(), row.sent);
        // The read-back adds no wait of its own while the box answers.
        EXPECT_EQ(Sleeps(), std::vector<uint32_t>(8, 1000));
        std::vector<uint32_t> timedOut;
        // Waits that ran out are recorded apart from the sleeps, so the 300 ms of an unanswered
        // query appear here and not in Sleeps().
        for (const InstantClock::Wait& wait : m_clock->Waits())
            if (wait.kind == InstantClock::WaitKind::TimedOut) timedOut.push_back(wait.ms);
        EXPECT_EQ(timedOut, row.timedOut);
        EXPECT_EQ(link.LastProblem(), row.problem);
        // A failed read-back logs one line with the same text as LastProblem(); a verified one
        // logs nothing.
        EXPECT_EQ(LogTexts(), row.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.problem});
        // The shadow still shows what was sent.
        EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), 0x0C0);
    }
}

// An answer that comes after its query gave up would pass for the next query's.
TEST_F(SwitchBoxLinkTest, TheNextReadBackDropsALateAnswerFirst) {
    CSwitchBoxLink link(false, FAKE_PORT_PATH, m_relays);
    link.SetVerify(true);
    ASSERT_EQ(link.OpenSwitchBox("COM3"), 0);
    // After a reset no box stands behind the port, so the configuration below goes unanswered at
    // its first query, 'b'.
    m_fake.Reset();
    EXPECT_EQ(link.SetSwitchConfiguration(1, 1, false), CSwitchBoxLink::kNotVerified);  // no answer
    m_fake.Box(0);
    m_fake.Queue("1");  // the late answer
    // The queued "1" would read as "relay on" for 'b' and fail the check. The line is read until
    // empty after the letters and before the first query, so the result is 0.
    EXPECT_EQ(link.SetSwitchConfiguration(1, 1, false), 0);
    EXPECT_EQ(link.ReadBackRelays(1), 0);
    // Only the read-back after the unanswered query drains the line (until a read gets nothing).
    const Journal calls = m_fake.Calls();
    const std::string sent = m_fake.Sent();
    EXPECT_EQ(sent, "ZAbZAbhntbhnt");
    // From the second configuration's "Z" on.
    const auto second_z = std::find(std::find(calls.begin(), calls.end(), "SENDBYTE(b)"), calls.end(), "SENDBYTE(Z)");
    Journal second(second_z, calls.end());
    // The two reads before 'b' are the drain: one takes the late "1", the next gets nothing. The
    // separate read-back at the end goes straight to its queries, as the previous one was answered
    // in full.
    EXPECT_EQ(second, (Journal{"SENDBYTE(Z)", "SENDBYTE(A)", "READBYTE",    "READBYTE",    "SENDBYTE(b)",
                               "READBYTE",    "SENDBYTE(h)", "READBYTE",    "SENDBYTE(n)", "READBYTE",
                               "SENDBYTE(t)", "READBYTE",    "SENDBYTE(b)", "READBYTE",    "SENDBYTE(h)",
                               "READBYTE",    "SENDBYTE(n)", "READBYTE",    "SENDBYTE(t)", "READBYTE"}));
}

// The real link keeps the read-back off, while the simulated one has it on and still asks nothing.
// The box is scripted to ignore all letters, so a read-back that did take place would fail the
// configuration.
TEST_F(SwitchBoxLinkTest, WithoutTheReadBackOrOnASimulatedLinkNothingIsAsked) {
    for (bool simulated : {false, true}) {
        SCOPED_TRACE(simulated);
        CSwitchBoxLink link(simulated, FAKE_PORT_PATH, m_relays);
        EXPECT_FALSE(link.Verifies());
        link.SetVerify(simulated);
        ASSERT_EQ(link.OpenSwitchBox("COM3"), 0);
        m_fake.Reset();
        m_fake.Box(0xFFF);  // would fail every read-back
        EXPECT_EQ(link.SetSwitchConfiguration(3, 4, true), 0);
        for (const std::string& call : m_fake.Calls()) EXPECT_EQ(call.find("READBYTE"), std::string::npos);
        EXPECT_EQ(m_fake.Sent(), simulated ? "" : "ZXLF");
        if (simulated) {
            // X, L and F set 0x800, 0x200 and 0x100, so the word is 0xB00 and channel 3's digit is
            // 0xB.
            EXPECT_EQ(link.ReadBackRelays(3), 0xB);  // the shadow's
        }
    }
}

// A letter sent on one link shows in the relay word read through the other: B and X together give
// 0x801. A character that is no command, such as '?', leaves the word alone.
TEST_F(SwitchBoxLinkTest, LinksGivenOneShadowShareIt) {
    CSwitchBoxLink a(true, "", m_relays);
    CSwitchBoxLink b(true, "", m_relays);
    a.SendSwitchCommand('B');
    b.SendSwitchCommand('X');
    EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), 0x801);
    a.SendSwitchCommand('?');
    EXPECT_EQ(b.GetRelayState(), 0x801);
    b.SendSwitchCommand('Z');
    EXPECT_EQ(a.GetRelayState(), 0);

    // Two threads switching other relays never lose each other's changes.
    std::thread first([&] {
        for (int i = 0; i < 2000; ++i) a.SendSwitchCommand("BDF"[i % 3]);
    });
    std::thread second([&] {
        for (int i = 0; i < 2000; ++i) b.SendSwitchCommand("HJL"[i % 3]);
    });
    first.join();
    second.join();
    // The first thread sets 0x111 and the second 0x222, so nothing lost gives 0x333. Both threads
    // are joined before the word is read.
    EXPECT_EQ(static_cast<int>(m_relays.RelayWord()), 0x333);
}

// ---- creation from the settings file ----

class SwitchBoxCreationTest : public SwitchBoxLinkTest {
protected:
    void SetUp() override {
        SwitchBoxLinkTest::SetUp();
        std::filesystem::create_directories(System());
        m_creation.optionDirectory = m_dir.Path();
    }
    std::string System() const { return m_dir.Path() + "/system"; }
    void Settings(const std::string& text) { testing_support::WriteFile(System() + "/Resistra.ini", text); }
    // The symbolic link leads to the same file m_fake has loaded, so both share one instance and
    // its journal. Creating it throws if the name is already taken.
    void Library(const std::string& target) { std::filesystem::create_symlink(target, System() + "/libport.so"); }
    // A file the device check can open, standing in for a terminal.
    std::string Device() {
        const std::string path = m_dir.Path() + "/ttyBOX";
        testing_support::WriteFile(path, "");
        return path;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : m_boxes->Boxes()) texts.push_back(box.text + " | " + box.caption);
        return texts;
    }

    CHW_Sim m_hardware{nullptr, nullptr};  // any hardware object: the link goes in its SwitchBox
    stSWITCHBOX_CREATION m_creation;
};

// The link is registered in the hardware object and knows its port name, but stays closed. No
// library lies in the folder and yet no box appears, because a simulated link does not need one.
TEST_F(SwitchBoxCreationTest, SimulatedOptionWithoutLiveBoxGetsASimulatedLink) {
    Settings("[Switch Box]\r\nPort=COM7\r\nLive=0\r\n");
    m_creation.simulating = true;
    m_creation.hardware = &m_hardware;
    auto link = CreateSwitchBoxLink(m_creation, m_relays);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->IsSimulated());
    EXPECT_EQ(link->PortName(), "COM7");
    EXPECT_EQ(m_hardware.SwitchBox, link.get());
    EXPECT_TRUE(m_creation.simulating);
    EXPECT_TRUE(m_boxes->Boxes().empty());
    EXPECT_FALSE(link->IsOpen());
}

// Live=1 outweighs the option's simulation and gives a real link with its library loaded. The
// lower-case section and keys show that names in the settings file match regardless of case.
TEST_F(SwitchBoxCreationTest, LiveBoxIsDrivenEvenInSimulation) {
    Settings("[switch box]\r\nport=COM4\r\nlive=1\r\n");
    Library(FAKE_PORT_PATH);
    m_creation.simulating = true;
    auto link = CreateSwitchBoxLink(m_creation, m_relays);
    EXPECT_FALSE(link->IsSimulated());
    EXPECT_TRUE(link->HasLibrary());
    EXPECT_TRUE(m_boxes->Boxes().empty());
    // In simulation the option does not open the box at creation; a run opens it.
    EXPECT_TRUE(m_fake.Calls().empty());
    // Called without a port, so it takes the name read from the settings file.
    ASSERT_EQ(link->OpenSwitchBox(), 0);
    EXPECT_EQ(link->SendSwitchCommand('F'), 0);
    EXPECT_EQ(m_fake.Calls(), (Journal{"OPENCOM(COM4: baud=9600 data=8 parity=N stop=1)", "SENDBYTE(F)"}));
}

TEST_F(SwitchBoxCreationTest, MissingLibrarySwitchesTheOptionIntoSimulation) {
    struct Row {
        const char* library;  // nullptr: none in the folder
        const char* first;
    };
    const Row rows[] = {{nullptr, "AfxLoadLibrary, DLL is missing."},
                        {FAKE_PORT_NOREAD_PATH, "AfxLoadLibrary, entry point is missing."}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.first);
        // Makes room for the next symbolic link; removing a name that is not there is no error.
        std::filesystem::remove(System() + "/libport.so");
        if (row.library) Library(row.library);
        Settings("[Switch Box]\r\nPort=" + Device() + "\r\nLive=1\r\n");
        m_boxes->Clear();
        stSWITCHBOX_CREATION creation{m_dir.Path(), false, &m_hardware};
        auto link = CreateSwitchBoxLink(creation, m_relays);
        // The creation data is passed by reference, and a missing library switches its simulating
        // flag on for the caller.
        EXPECT_TRUE(creation.simulating);
        // A simulated link would answer true here. The link stays a real one without a library,
        // which is why opening it below returns -1.
        EXPECT_FALSE(link->HasLibrary());
        EXPECT_EQ(m_hardware.SwitchBox, link.get());
        // No device check once the option simulates.
        EXPECT_EQ(BoxTexts(),
                  (std::vector<std::string>{std::string(row.first) + " | " + System() + "/libport.so",
                                            "Switch box communications DLL is missing. | Resistra Option"}));
        for (const auto& box : m_boxes->Boxes()) EXPECT_EQ(box.flags & 0xF0u, plat::MB_ICONWARNING);
        EXPECT_EQ(link->OpenSwitchBox(), -1);
    }
}

// Two stages can fail, each with its own text. The device check comes first: a missing path counts
// as not connected, and a folder fails to open with error 21. Only a device that passes reaches
// OPENCOM, where the last row is refused with EBUSY.
TEST_F(SwitchBoxCreationTest, DeviceCheckAndOpen) {
    Library(FAKE_PORT_PATH);
    const std::string device = Device();
    const std::string folder = m_dir.Path() + "/a_folder";
    std::filesystem::create_directories(folder);
    struct Row {
        std::string port;
        int openFailure;  // errno for OPENCOM, 0: it opens
        std::string box;  // "" : none
        bool open;
    };
    const Row rows[] = {
        {device, 0, "", true},
        {m_dir.Path() + "/unplugged", 0, "Switch Box not connected to USB.", false},
        {folder, 0, "Resistra unable to open switch-box COM port, error = 21 (Is a directory)", false},
        {device, EBUSY, "Resistra unable to communicate with switchbox, error = 16 (in use by another program)", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.port);
        // Live is left out; an option that does not simulate gets a real link anyway.
        Settings("[Switch Box]\r\nPort=" + row.port + "\r\n");
        m_boxes->Clear();
        m_fake.Reset();
        m_clock->ClearWaits();
        if (row.openFailure) m_fake.FailOpens(1, row.openFailure);
        stSWITCHBOX_CREATION creation{m_dir.Path(), false, &m_hardware};
        auto link = CreateSwitchBoxLink(creation, m_relays);
        EXPECT_FALSE(creation.simulating);
        EXPECT_FALSE(link->IsSimulated());
        EXPECT_EQ(link->IsOpen(), row.open);
        const auto shown = m_boxes->Boxes();
        if (row.box.empty()) {
            EXPECT_TRUE(shown.empty());
            // Exactly one open and its 2000 ms wait: the device check itself leaves no entry in
            // the library's journal.
            EXPECT_EQ(m_fake.Calls(), Journal{"OPENCOM(" + row.port + ": baud=9600 data=8 parity=N stop=1)"});
            EXPECT_EQ(Sleeps(), (std::vector<uint32_t>{2000}));
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, row.box);
            EXPECT_EQ(shown[0].caption, row.port);
            EXPECT_EQ(shown[0].flags & 0xF0u, plat::MB_ICONWARNING);
        }
    }
}

TEST_F(SwitchBoxCreationTest, DefaultsAndPortNameLength) {
    Library(FAKE_PORT_PATH);
    {
        stSWITCHBOX_CREATION creation{m_dir.Path(), false, nullptr};
        auto link = CreateSwitchBoxLink(creation, m_relays);  // no settings file at all
        EXPECT_EQ(link->PortName(), "COM3");
        EXPECT_FALSE(link->IsSimulated());
        EXPECT_FALSE(link->Verifies());
    }
    // Any value but 0 turns the read-back on, 2 included, and the key's case does not matter. The
    // first element spells out its type so that the others can be plain braces.
    for (const auto& [text, verifies] : {std::pair{"verify=1", true}, {"Verify=0", false}, {"Verify=2", true}}) {
        SCOPED_TRACE(text);
        Settings(std::string("[Switch Box]\r\nPort=COM4\r\n") + text + "\r\n");
        stSWITCHBOX_CREATION creation{m_dir.Path(), true, nullptr};
        EXPECT_EQ(CreateSwitchBoxLink(creation, m_relays)->Verifies(), verifies);
    }
    // 125 characters in all, of which the first 99 are kept: "/dev/" and 94 times 'p'.
    const std::string longName = "/dev/" + std::string(120, 'p');
    Settings("[Switch Box]\r\nPort=" + longName + "\r\n");
    stSWITCHBOX_CREATION creation{m_dir.Path(), true, nullptr};
    auto link = CreateSwitchBoxLink(creation, m_relays);
    EXPECT_EQ(link->PortName(), longName.substr(0, 99));  // the key holds up to 99 characters
    EXPECT_TRUE(link->IsSimulated());
}

// Uses the overload that takes folder and simulation state from the host application. It runs
// without the fixture and so installs its own clock and message boxes.
TEST(SwitchBoxCreationForTheOption, UsesTheOptionFolderHostAndHardware) {
    testing_support::InstallTree tree;
    auto clock = std::make_shared<plat::InstantClock>();
    plat::ScopedClock scoped(clock);
    auto boxes = std::make_shared<plat::ScriptedMessageBox>();
    plat::SetMessageBoxPort(boxes);
    tree.WriteSettings("[Switch Box]\r\nPort=COM9\r\n");
    CHostApp host;
    CHW_Sim hardware{nullptr, nullptr};
    switchbox::CRelayShadow relays;
    auto link = CreateSwitchBoxLink(&host, &hardware, relays);
    // The install tree has no serial library: the option now simulates.
    EXPECT_EQ(host.m_simulation, 1);
    EXPECT_EQ(hardware.SwitchBox, link.get());
    EXPECT_EQ(link->LibraryPath(), tree.OptionDir() + "/system/libport.so");
    EXPECT_EQ(link->PortName(), "COM9");
    // Fatal because the second box is indexed next; the first is the library's own message.
    ASSERT_EQ(boxes->Boxes().size(), 2u);
    EXPECT_EQ(boxes->Boxes()[1].text, "Switch box communications DLL is missing.");
    // The box port is global, so it is reset here, where no fixture does it.
    plat::SetMessageBoxPort(nullptr);
}

}  // namespace
