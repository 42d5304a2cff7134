/*
 * Checks that WarmUp runs its jobs one after another on another thread and that its destructor
 * waits for them.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/WarmUp.h"

namespace launcher {
namespace {

TEST(WarmUpTest, RunsItsJobsInTurnOffTheCallersThreadAndEndsWithThem) {
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> order;
    std::atomic<bool> elsewhere{true};
    {
        // The jobs share a plain vector without a lock; that works because they run in turn and
        // the block's end waits before the vector is read.
        WarmUp warmUp({[&] {
                           elsewhere = elsewhere && std::this_thread::get_id() != caller;
                           order.push_back(1);
                       },
                       [&] {
                           elsewhere = elsewhere && std::this_thread::get_id() != caller;
                           order.push_back(2);
                       },
                       ReadFontConfiguration});
    }
    EXPECT_EQ(order, std::vector<int>({1, 2}));
    EXPECT_TRUE(elsewhere);
}

}  // namespace
}  // namespace launcher
