// SIGINT and SIGTERM become a stop request while TSignalStop lives, and only then.
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>

#include "console/signal_stop.h"
#include "core/errors.h"

namespace ruvelo {
namespace {

// Counts calls of the handler installed before TSignalStop, so the test can see whether that
// earlier handling is held back while TSignalStop lives and comes back afterwards.
std::atomic<int> gPreviousHandlerCalls{0};
void PreviousHandler(int) { ++gPreviousHandlerCalls; }

TEST(SignalStopTest, SignalsRequestStopAndPreviousHandlingReturns) {
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        previous.sa_handler = PreviousHandler;
        sigemptyset(&previous.sa_mask);
        sigaction(signal, &previous, nullptr);
        gPreviousHandlerCalls = 0;
        {
            TStopToken stop;
            TSignalStop signals(stop);
            // A second TSignalStop on the same token while the first one lives is expected to
            // throw ERuveloError.
            EXPECT_THROW(TSignalStop second(stop), ERuveloError);
            raise(signal);
            EXPECT_TRUE(stop.WaitFor(std::chrono::seconds(10))) << signal;
            EXPECT_EQ(gPreviousHandlerCalls, 0);
        }
        // The TSignalStop scope has ended here, so the raise must reach PreviousHandler again.
        raise(signal);
        EXPECT_EQ(gPreviousHandlerCalls, 1) << signal;
        // Back to the default action so later tests do not inherit PreviousHandler.
        std::signal(signal, SIG_DFL);
    }
}

}  // namespace
}  // namespace ruvelo
