// Ctrl-C and termination requests as labora takes them: the watcher thread, the interrupt it
// triggers and the console's line reader. Signals go to the whole process, so these tests run in
// a program of their own, whose only threads are the test's and the watcher's.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "host/Interrupt.h"

namespace {

// Signalled within this much real time: the watcher is a thread of this process.
constexpr uint32_t kDelivery_ms = 10000;

bool WakeFdReadable(const CInterrupt& interrupt) {
    char byte = 0;
    ssize_t n = ::read(interrupt.WakeFd(), &byte, 1);
    return n == 1;
}

// The wake byte follows the event: it is there within the delivery time.
bool WakeByteArrives(const CInterrupt& interrupt) {
    pollfd fd{interrupt.WakeFd(), POLLIN, 0};
    return ::poll(&fd, 1, static_cast<int>(kDelivery_ms)) == 1 && WakeFdReadable(interrupt);
}

TEST(SignalWatcher, EachWatchedSignalTriggersTheInterrupt) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        CInterrupt interrupt;
        CSignalWatcher watcher(interrupt);
        EXPECT_FALSE(interrupt.Triggered());
        ASSERT_EQ(::kill(::getpid(), sig), 0);
        ASSERT_EQ(interrupt.Event().Wait(kDelivery_ms), plat::WaitResult::Signalled) << sig;
        EXPECT_TRUE(interrupt.Triggered());
        EXPECT_EQ(interrupt.Signal(), sig);
        EXPECT_TRUE(WakeByteArrives(interrupt)) << sig;
    }
}

// The console takes a Ctrl-C back once it has ended a wait with it; the next Ctrl-C is a first
// one again, so three waits ended one by one never quit the program.
TEST(SignalWatcher, APressAfterTheInterruptWasTakenBackCountsAsTheFirst) {
    CInterrupt interrupt;
    CSignalWatcher watcher(interrupt);
    for (int round = 1; round <= 4; ++round) {
        ASSERT_EQ(::kill(::getpid(), SIGINT), 0);
        ASSERT_EQ(interrupt.Event().Wait(kDelivery_ms), plat::WaitResult::Signalled) << "round " << round;
        interrupt.Event().Reset();
        EXPECT_FALSE(interrupt.Triggered());
    }
}

TEST(SignalWatcher, ATerminationRequestStaysTriggeredWhenTheEventIsTakenBack) {
    CInterrupt interrupt;
    CSignalWatcher watcher(interrupt);
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_EQ(interrupt.Event().Wait(kDelivery_ms), plat::WaitResult::Signalled);
    interrupt.Event().Reset();
    EXPECT_TRUE(interrupt.Triggered());
}

TEST(SignalWatcherDeathTest, TheThirdSignalWhileInterruptedQuitsAtOnce) {
    EXPECT_EXIT(
        {
            CInterrupt interrupt;
            CSignalWatcher watcher(interrupt);
            // Three different signals, so that none merges with another still pending.
            for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::kill(::getpid(), sig);
            plat::Event never(true, false);
            never.Wait(kDelivery_ms);
        },
        ::testing::ExitedWithCode(130), "quitting without UnInstall");
}

class LineReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(m_pipe), 0); }
    void TearDown() override {
        for (int fd : m_pipe)
            if (fd >= 0) ::close(fd);
    }
    void Input(const std::string& text, bool end) {
        ASSERT_EQ(::write(m_pipe[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        if (end) {
            ::close(m_pipe[1]);
            m_pipe[1] = -1;
        }
    }
    int m_pipe[2] = {-1, -1};
    CInterrupt m_interrupt;
};

TEST_F(LineReaderTest, ReadsLinesWithEitherLineEndAndALastLineWithout) {
    Input("one\r\ntwo\n\nlast", true);
    CLineReader reader(m_pipe[0], &m_interrupt);
    std::string line;
    for (const char* expected : {"one", "two", "", "last"}) {
        ASSERT_TRUE(reader.Next(line)) << expected;
        EXPECT_EQ(line, expected);
    }
    EXPECT_FALSE(reader.Next(line));
}

TEST_F(LineReaderTest, AnInterruptEndsTheReadingEvenWithInputWaiting) {
    Input("one\n", false);
    m_interrupt.Trigger();
    CLineReader reader(m_pipe[0], &m_interrupt);
    std::string line;
    EXPECT_FALSE(reader.Next(line));
}

// An interrupt the console took back leaves its wake byte in the pipe: the reader reads on.
TEST_F(LineReaderTest, AnInterruptTakenBackLetsTheReadingGoOn) {
    m_interrupt.Trigger(SIGINT);
    m_interrupt.Event().Reset();
    Input("next\n", true);
    CLineReader reader(m_pipe[0], &m_interrupt);
    std::string line;
    ASSERT_TRUE(reader.Next(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(reader.Next(line));
    EXPECT_FALSE(WakeFdReadable(m_interrupt)) << "the wake byte was drained";
}

// Ctrl-C from the watcher thread while the reader waits for input: the reader must end, however
// the trigger's steps interleave with its wake-up. A reader that lost the interrupt is woken by a
// line after a few seconds, and the round counts as failed.
TEST_F(LineReaderTest, AnInterruptFromAnotherThreadAlwaysEndsTheWaitingReader) {
    constexpr int kRounds = 300;
    int lost = 0;
    for (int round = 0; round < kRounds; ++round) {
        CInterrupt interrupt;
        int input[2];
        ASSERT_EQ(::pipe(input), 0);
        std::atomic<bool> ended{false};
        std::thread trigger([&] {
            // Spread the trigger over the reader's way into poll and its wake-up.
            volatile int sink = 0;
            for (int spin = 0; spin < (round % 50) * 200; ++spin) sink = sink + spin;
            interrupt.Trigger(SIGINT);
            for (int waited = 0; waited < 3000 && !ended; ++waited) ::usleep(1000);
            if (!ended) {
                ++lost;
                [[maybe_unused]] ssize_t n = ::write(input[1], "woken\n", 6);
            }
        });
        CLineReader reader(input[0], &interrupt);
        std::string line;
        EXPECT_FALSE(reader.Next(line)) << "round " << round;
        ended = true;
        trigger.join();
        ::close(input[0]);
        ::close(input[1]);
    }
    EXPECT_EQ(lost, 0) << "of " << kRounds << " rounds";
}

}  // namespace
