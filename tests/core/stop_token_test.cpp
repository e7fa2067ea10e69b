// The watched stop token: what the lower layers see through StopRequested and WaitForStop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/stop_token.h"

namespace ruvelo {
namespace {

using namespace std::chrono_literals;

// StopRequested follows only the innermost open TStopScope. The outer request stays invisible
// while the inner scope is open and shows once it closes. With no scope open, the result is false.
TEST(StopTokenTest, OnlyTheTokenOfTheInnermostOpenScopeIsWatched) {
    EXPECT_FALSE(StopRequested());
    TStopToken outer;
    TStopToken inner;
    {
        const TStopScope outerScope(outer);
        {
            const TStopScope innerScope(inner);
            outer.RequestStop();
            EXPECT_FALSE(StopRequested());
            inner.RequestStop();
            EXPECT_TRUE(StopRequested());
        }
        EXPECT_TRUE(StopRequested());
    }
    EXPECT_FALSE(StopRequested());
}

TEST(StopTokenTest, WaitForStopWakesWhenAnotherThreadRequestsTheStop) {
    TStopToken token;
    const TStopScope scope(token);
    // With nothing requested, a 1 ms wait returns false.
    EXPECT_FALSE(WaitForStop(1ms));
    std::thread quitter([&] {
        std::this_thread::sleep_for(20ms);
        token.RequestStop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitForStop(60s));
    // A bound of 30 s, well under the 60 s limit, shows that the wait ended because of the request
    // and not by timing out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    quitter.join();
}

}  // namespace
}  // namespace ruvelo
