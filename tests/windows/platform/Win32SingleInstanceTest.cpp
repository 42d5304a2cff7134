// One launcher per installation on Windows: a named mutex, and a pipe that
// carries a second start's request to show the window. Pipe names are shared
// by every user of the machine: the running launcher's pipe is the only
// instance of its name and lets in its own user alone.
#include <aclapi.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/SingleInstance.h"
#include "platform/UniqueFd.h"
#include "platform/win32/CurrentUser.h"

namespace launcher::platform {
namespace {

// A mutex is held by a thread, and taken again at once by the thread that
// holds it: a second start is played on a thread of its own.
template <class Body>
auto OnOtherThread(Body body) {
    return std::async(std::launch::async, body).get();
}

// The pipe an instance of `name` listens on, as the launcher names it.
std::wstring PipeNameOf(const std::wstring& name) {
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\" + name + L"-" + std::to_wstring(session);
}

TEST(Win32SingleInstance, SecondStartWaitsAndAsksTheFirstToRestore) {
    std::atomic<int> restores{0};
    auto first = std::make_unique<SingleInstance>("Win32SingleInstanceTest");
    ASSERT_TRUE(first->Acquire(std::chrono::milliseconds(0)));
    EXPECT_TRUE(first->GuardProblem().empty());
    ASSERT_TRUE(first->ListenForRestore([&restores] { ++restores; }));

    EXPECT_TRUE(OnOtherThread([] {
        SingleInstance second("Win32SingleInstanceTest");
        const bool delivered =
            !second.Acquire(std::chrono::milliseconds(200)) && second.RequestRestore() && second.RequestRestore();
        EXPECT_EQ(second.RestoreProblem(), "");
        return delivered;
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

// The running launcher's pipe: its one instance, which nobody may add to,
// and an access list that names the player alone.
TEST(Win32SingleInstance, RestorePipeIsTheOnlyInstanceAndLetsInThePlayerAlone) {
    const std::wstring pipeName = PipeNameOf(L"Win32SingleInstanceAlone");
    SingleInstance first("Win32SingleInstanceAlone");
    ASSERT_TRUE(first.Acquire(std::chrono::milliseconds(0)));
    ASSERT_TRUE(first.ListenForRestore([] {}));

    UniqueFd second(::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                       0, 64, 0, nullptr));
    EXPECT_FALSE(second.valid()) << "a second instance of the restore pipe";

    UniqueFd client(::CreateFileW(pipeName.c_str(), READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    ASSERT_TRUE(client.valid()) << ::GetLastError();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(client.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor),
              ERROR_SUCCESS);
    ASSERT_NE(dacl, nullptr) << "no access list lets everyone in";
    EXPECT_EQ(dacl->AceCount, 1);
    void* entry = nullptr;
    std::vector<unsigned char> own = CurrentUserSid();
    if (dacl->AceCount >= 1 && ::GetAce(dacl, 0, &entry)) {
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_TRUE(!own.empty() && ::EqualSid(&allowed->SidStart, own.data()));
    }
    ::LocalFree(descriptor);
}

// Someone made the pipe's name before the launcher: the launcher does not
// share the name with them, runs on without the restore, and says why.
TEST(Win32SingleInstance, PipeNameTakenByAnotherMakesNoListener) {
    const std::wstring pipeName = PipeNameOf(L"Win32SingleInstanceTaken");
    UniqueFd squatter(::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE,
                                         PIPE_UNLIMITED_INSTANCES, 0, 64, 0, nullptr));
    ASSERT_TRUE(squatter.valid()) << ::GetLastError();

    SingleInstance first("Win32SingleInstanceTaken");
    ASSERT_TRUE(first.Acquire(std::chrono::milliseconds(0)));
    std::atomic<int> restores{0};
    EXPECT_FALSE(first.ListenForRestore([&restores] { ++restores; }));
    EXPECT_NE(first.RestoreProblem().find("exists already"), std::string::npos) << first.RestoreProblem();

    // The squatter's one instance is all there is: a second client finds it
    // busy, where a pipe of the launcher's beside it would have let it in.
    UniqueFd client(::CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(client.valid()) << ::GetLastError();
    UniqueFd another(::CreateFileW(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(another.valid()) << "a second instance of the squatter's name";
    EXPECT_EQ(restores, 0);
}

}  // namespace
}  // namespace launcher::platform
