#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "platform/SingleInstance.h"

namespace launcher::platform {
namespace {

using namespace std::chrono_literals;

std::string UniqueName() {
    return "ProcessTestsInstance-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

TEST(SingleInstanceTest, SecondStartWaitsAsksForRestoreAndTakesOverAfterTheFirst) {
    const std::string name = UniqueName();
    auto first = std::make_unique<SingleInstance>(name);
    SingleInstance second(name);
    ASSERT_TRUE(first->Acquire(0ms));
    EXPECT_TRUE(first->Acquire(0ms)) << "holding it already";
    EXPECT_FALSE(second.ListenForRestore([] {})) << "only the holder listens";

    std::promise<void> restored;
    ASSERT_TRUE(first->ListenForRestore([&restored] { restored.set_value(); }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.Acquire(1500ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);

    ASSERT_TRUE(second.RequestRestore());
    EXPECT_EQ(restored.get_future().wait_for(10s), std::future_status::ready);

    first.reset();
    EXPECT_FALSE(second.RequestRestore()) << "nobody listens any more";
    EXPECT_TRUE(second.Acquire(1500ms));
}

}  // namespace
}  // namespace launcher::platform
