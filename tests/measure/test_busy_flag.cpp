// The busy flag on its own: one holder at a time, whoever races for it, and only the holder's
// token gives it back, on whichever thread the token ends.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "measure/BusyFlag.h"

namespace {

TEST(BusyFlag, OnlyTheHoldersTokenGivesItBack) {
    CBusyFlag flag;
    CBusyToken first = flag.TryTake();
    ASSERT_TRUE(first.Held());
    EXPECT_TRUE(flag.IsHeld());
    CBusyToken second = flag.TryTake();
    EXPECT_FALSE(second.Held()) << "a second taker gets nothing";
    second.Release();
    second = CBusyToken();
    EXPECT_TRUE(flag.IsHeld()) << "an empty token's end clears nothing";

    CBusyToken moved = std::move(first);
    EXPECT_FALSE(first.Held());
    first.Release();
    EXPECT_TRUE(flag.IsHeld()) << "the moved-from token holds nothing any more";
    moved.Release();
    EXPECT_FALSE(flag.IsHeld());
    moved.Release();
    EXPECT_FALSE(flag.IsHeld());

    // A holder that ends by an exception still gives the flag back.
    try {
        const CBusyToken token = flag.TryTake();
        ASSERT_TRUE(token.Held());
        throw std::runtime_error("run failed");
    } catch (const std::runtime_error&) {}
    EXPECT_FALSE(flag.IsHeld());

    // A token taken on one thread and ended on another.
    CBusyToken crossing = flag.TryTake();
    std::thread([t = std::move(crossing)]() mutable { t.Release(); }).join();
    EXPECT_FALSE(flag.IsHeld());
}

TEST(BusyFlag, RacingTakersNeverHoldItTogether) {
    CBusyFlag flag;
    std::atomic<int> holders{0}, maxHolders{0}, takes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                const CBusyToken token = flag.TryTake();
                if (!token) continue;
                const int now = holders.fetch_add(1) + 1;
                int seen = maxHolders.load();
                while (now > seen && !maxHolders.compare_exchange_weak(seen, now)) {}
                takes.fetch_add(1);
                holders.fetch_sub(1);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(maxHolders.load(), 1);
    EXPECT_GT(takes.load(), 0);
    EXPECT_FALSE(flag.IsHeld());
}

}  // namespace
