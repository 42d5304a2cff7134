/*
 * Checks how a running program is found by the name of its executable: first the name comparison
 * alone, then the lookup against a real child process, and last two names that must find nothing.
 * The fixture starts a copied binary before each of its tests and stops it afterwards. The handle
 * it keeps supplies the process ID that the lookups are compared with.
 */
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "platform/OwnProcesses.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(SameProgramName, FoldsAsciiLettersOnlyAndComparesWholeNames) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Varnel.exe", "Varnel.exe", true},
        {"Varnel.exe", "VARNEL.EXE", true},
        {"varnel", "Varnel", true},
        {"Varnel.exe", "MyVarnel.exe", false},  // a longer name that contains it
        {"Varnel.exe", "Varnel.ex", false},
        {"Varnel", "Varnel ", false},
        {"\xc3\x84rger", "\xc3\xa4rger", false},  // non-ASCII letters keep their case
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(SameProgramName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// A copy of `sleep` under a name no other process has, running for a while.
class RunningCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // The random number keeps a copy from another test run from being found instead, since the
        // lookup is given nothing but a name. The letters around it give Upper() something to
        // change.
        name_ = "Client-" + std::to_string(std::random_device{}()) + ".bin";
        fs::copy_file("/bin/sleep", dir_ / name_);
        fs::permissions(dir_ / name_, fs::perms::owner_exec, fs::perm_options::add);
        process_ = StartProcess(dir_ / name_, {"60"}, dir_.path());
        ASSERT_TRUE(process_.valid());
    }
    void TearDown() override {
        // GoogleTest runs TearDown() even when SetUp() failed, so the handle may be invalid here.
        if (process_.valid()) {
            process_.Terminate();
            process_.Wait(std::chrono::seconds(5));
        }
    }

    static std::string Upper(std::string text) {
        // The inner cast matters: std::toupper() is undefined for a negative char.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }

    TempDir dir_;
    std::string name_;
    ProcessHandle process_;
};

TEST_F(RunningCopy, IsFoundByItsNameInAnyLetterCase) {
    EXPECT_EQ(FindOwnProcessByName(name_), process_.Pid());
    EXPECT_EQ(FindOwnProcessByName(Upper(name_)), process_.Pid());
}

TEST_F(RunningCopy, OpensAHandleToTheSameProcess) {
    ProcessHandle found = OpenOwnProcessByName(Upper(name_));
    ASSERT_TRUE(found.valid());
    EXPECT_EQ(found.Pid(), process_.Pid());
    EXPECT_FALSE(OpenOwnProcessByName(name_ + "x").valid());
}

TEST_F(RunningCopy, IsNotFoundByAPartOfItsName) {
    // Drops the "C", which leaves "lient-<number>.bin", a true suffix of the running name.
    EXPECT_EQ(FindOwnProcessByName(name_.substr(1)), std::nullopt);
    EXPECT_EQ(FindOwnProcessByName(name_ + ".old"), std::nullopt);
}

TEST_F(RunningCopy, IsFoundAfterItsFileWasDeletedAndNotAfterItEnded) {
    // Linux keeps a running program's file contents after the name is removed, but /proc/<pid>/exe
    // then reads with " (deleted)" at its end.
    fs::remove(dir_ / name_);
    EXPECT_EQ(FindOwnProcessByName(name_), process_.Pid());
    ASSERT_TRUE(process_.Terminate());
    // The exit must be confirmed before the last lookup, or the process might still be there to
    // find.
    ASSERT_EQ(process_.Wait(std::chrono::seconds(5)), ProcessHandle::WaitResult::kExited);
    EXPECT_EQ(FindOwnProcessByName(name_), std::nullopt);
}

TEST(FindOwnProcessByName, NeverFindsTheCallingProcessOrAnEmptyName) {
    // This name does belong to a running process, the caller itself, so an empty result means that
    // the caller was left out.
    EXPECT_EQ(FindOwnProcessByName(fs::read_symlink("/proc/self/exe").filename().string()), std::nullopt);
    EXPECT_EQ(FindOwnProcessByName(""), std::nullopt);
}

}  // namespace
}  // namespace launcher::platform
