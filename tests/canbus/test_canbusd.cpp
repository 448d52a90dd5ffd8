// canbusd as socketcand clients see it: the handshake, frames between clients, refusals.
#include <gtest/gtest.h>

#include <cctype>

#include "tests/nodelink/CanTestSupport.h"

using cantest::MakeFrame;
using cantest::Peer;

namespace {

// One read, as a client that reads each answer with a single recv sees it.
std::string OneRead(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return "(nothing)";
    char buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "(closed)";
}

// "< frame ID SECONDS.MICROSECONDS DATA >", the data run together (nothing for an empty frame).
bool IsFrameText(const std::string& m, const std::string& id, const std::string& data) {
    const std::string head = "< frame " + id + " ", tail = " " + data + " >";
    if (m.size() < head.size() + tail.size() || m.compare(0, head.size(), head) != 0 ||
        m.compare(m.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string time = m.substr(head.size(), m.size() - head.size() - tail.size());
    const std::size_t dot = time.find('.');
    if (dot == std::string::npos || dot == 0 || time.size() - dot - 1 != 6) return false;
    for (std::size_t i = 0; i < time.size(); ++i)
        if (i != dot && !std::isdigit(static_cast<unsigned char>(time[i]))) return false;
    return true;
}

void Say(int fd, const std::string& text) { (void)send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

TEST(Canbusd, EachHandshakeAnswerComesAloneEvenWhileTheBusIsBusy) {
    cantest::CanBus bus;
    Peer talker(bus.Port());
    std::atomic<bool> stop{false};
    std::thread chatter([&] {
        while (!stop) {
            talker.Send(MakeFrame(0x181, {1, 2, 3}));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int round = 0; round < 5; ++round) {
        const int fd = cantest::Connect(bus.Port());
        ASSERT_GE(fd, 0);
        EXPECT_EQ(OneRead(fd), "< hi >");
        Say(fd, "< open can0 >");
        EXPECT_EQ(OneRead(fd), "< ok >");
        Say(fd, "< rawmode >");
        EXPECT_EQ(OneRead(fd), "< ok >") << "no frame joins the raw-mode answer";
        // Frames follow once the hold is over.
        const std::string next = OneRead(fd);
        EXPECT_NE(next.find("< frame 181 "), std::string::npos) << next;
        close(fd);
    }
    stop = true;
    chatter.join();
}

TEST(Canbusd, EveryClientSeesTheOthersFramesButNotItsOwn) {
    cantest::CanBus bus;
    Peer a(bus.Port()), b(bus.Port()), c(bus.Port());
    ASSERT_EQ(a.Handshake(), (std::vector<std::string>{"< hi >", "< ok >", "< ok >"}));
    a.Send(MakeFrame(0x605, {0x40, 0x18, 0x10, 0x01, 0, 0, 0, 0}));
    b.SendText("< send 123 0  >");
    c.SendText("< send 1ABCDEF0 2 a b >");
    // Frames of different senders may come in either order, as arbitration orders them on a bus.
    using stTEXT = std::pair<std::string, std::string>;  // id, data
    const stTEXT fromA{"605", "4018100100000000"}, fromB{"123", ""}, fromC{"1ABCDEF0", "0A0B"};
    const std::vector<std::pair<Peer*, std::vector<stTEXT>>> expected = {
        {&a, {fromB, fromC}}, {&b, {fromA, fromC}}, {&c, {fromA, fromB}}};
    for (const auto& [peer, wanted] : expected) {
        std::vector<std::string> got;
        for (int i = 0; i < 2; ++i)
            if (auto m = peer->Message()) got.push_back(*m);
        ASSERT_EQ(got.size(), 2u);
        for (const stTEXT& w : wanted)
            EXPECT_TRUE(IsFrameText(got[0], w.first, w.second) || IsFrameText(got[1], w.first, w.second))
                << got[0] << " / " << got[1];
    }
    EXPECT_FALSE(a.Message(std::chrono::milliseconds(50))) << "a got its own frame back";
}

TEST(Canbusd, RefusalsAndMalformedCommands) {
    cantest::CanBus bus;
    const int fd = cantest::Connect(bus.Port());
    EXPECT_EQ(OneRead(fd), "< hi >");
    Say(fd, "< echo >");
    EXPECT_EQ(OneRead(fd), "< echo >");
    Say(fd, "< rawmode >");  // before a bus is open
    EXPECT_EQ(OneRead(fd), "< error unknown command >");
    Say(fd, "< open can7 >");
    EXPECT_EQ(OneRead(fd), "< error could not open bus >");
    EXPECT_EQ(OneRead(fd), "(closed)");
    close(fd);

    Peer a(bus.Port()), b(bus.Port());
    a.SendText("< send 605 2 40 >");  // one byte short: noted by the server, not answered
    a.SendText("< send 905 1 40 >");  // no 11-bit id
    a.SendText("< bcmmode >");  // not offered
    a.SendText("garbage without brackets");
    EXPECT_EQ(a.Message(), "< error unknown command >");
    a.Send(MakeFrame(0x7E5, {0x01}));
    const auto f = b.Frame();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, 0x7E5u);
    EXPECT_EQ(f->length, 1);
    EXPECT_FALSE(b.Frame(std::chrono::milliseconds(50))) << "a malformed send reached the bus";
}

TEST(Canbusd, AClientThatDoesNotReadHoldsUpNobody) {
    cantest::CanBus bus;
    Peer sender(bus.Port()), reader(bus.Port()), sleeper(bus.Port());
    constexpr int kFrames = 30000;
    // Speaking once ends the short hold a new client gets (frames beyond its queue would be lost).
    for (Peer* p : {&reader, &sleeper}) {
        p->SendText("< echo >");
        ASSERT_EQ(p->Message(), "< echo >");
    }
    std::thread send([&] {
        for (int i = 0; i < kFrames; ++i)
            sender.Send(MakeFrame(0x200, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8)}));
    });
    int got = 0, last = -1;
    while (got < kFrames) {
        const auto f = reader.Frame(std::chrono::seconds(10));
        if (!f) break;
        const int n = f->data[0] | (f->data[1] << 8);
        EXPECT_EQ(n, static_cast<std::uint16_t>(last + 1));
        last = n;
        ++got;
    }
    send.join();
    EXPECT_EQ(got, kFrames);
}

TEST(Canbusd, CommandLine) {
    cantest::CanBus first;
    cantest::ChildProcess taken(CANBUSD_PATH, {"--port", std::to_string(first.Port())});
    EXPECT_EQ(taken.Wait(), 1) << "the port is in use";
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"--port", "70000"}, {"--port"}, {"--bus", "a b"}, {"--listen", "nowhere"}, {"-x"}}) {
        cantest::ChildProcess p(CANBUSD_PATH, bad);
        EXPECT_EQ(p.Wait(), 2) << bad[0];
    }
    cantest::ChildProcess help(CANBUSD_PATH, {"--help"});
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_NE(help.Rest().find("socketcand"), std::string::npos);
}

TEST(Canbusd, AnotherBusName) {
    cantest::CanBus bus(0, {"--bus", "vcan5"});
    Peer a(bus.Port(), "vcan5");
    EXPECT_EQ(a.Handshake().size(), 3u);
    Peer b;
    EXPECT_FALSE(b.Open(bus.Port(), "can0"));
}

}  // namespace
