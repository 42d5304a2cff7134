// One launcher per installation on Windows: a named mutex, and a pipe that
// carries a second start's request to show the window.
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/SingleInstance.h"

namespace launcher::platform {
namespace {

// A mutex is held by a thread, and taken again at once by the thread that
// holds it: a second start is played on a thread of its own.
template <class Body>
auto OnOtherThread(Body body) {
    return std::async(std::launch::async, body).get();
}

TEST(Win32SingleInstance, SecondStartWaitsAndAsksTheFirstToRestore) {
    std::atomic<int> restores{0};
    auto first = std::make_unique<SingleInstance>("Win32SingleInstanceTest");
    ASSERT_TRUE(first->Acquire(std::chrono::milliseconds(0)));
    EXPECT_TRUE(first->GuardProblem().empty());
    ASSERT_TRUE(first->ListenForRestore([&restores] { ++restores; }));

    EXPECT_TRUE(OnOtherThread([] {
        SingleInstance second("Win32SingleInstanceTest");
        return !second.Acquire(std::chrono::milliseconds(200)) && second.RequestRestore() && second.RequestRestore();
    }));
    for (int i = 0; i < 100 && restores < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(restores, 2);

    EXPECT_TRUE(
        OnOtherThread([] { return SingleInstance("AnotherInstallation").Acquire(std::chrono::milliseconds(0)); }));
    first.reset();
    EXPECT_TRUE(OnOtherThread([] {
        SingleInstance third("Win32SingleInstanceTest");
        return third.Acquire(std::chrono::milliseconds(0)) && !third.RequestRestore();
    }));
}

}  // namespace
}  // namespace launcher::platform
