// Processes on Windows: a command line that reaches the program word for
// word, its folder and environment, ending one by id, its version resource,
// and finding the player's own processes by name.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ExecutableVersion.h"
#include "platform/FileSystem.h"
#include "platform/OwnProcesses.h"
#include "platform/ProcessIdentity.h"
#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

const fs::path kProbe = PROCESS_PROBE_PATH;

// Each field must be ended by its own NUL: an empty field is kept, while bytes after the last NUL
// are dropped. "a\0\0" gives "a" and "".
std::vector<std::string> Fields(const std::string& bytes) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(bytes.substr(start, end - start));
    }
    return fields;
}

TEST(Win32Processes, ArgumentsFolderAndEnvironmentArriveAsGiven) {
    launcher::testing::TempDir dir;
    const fs::path report = dir.path() / "report";
    // Each entry strains a different part of building a command line: a space, inner quotes, a
    // last backslash that could swallow a closing quote, an empty argument that vanishes unless
    // quoted, non-ASCII UTF-8, and characters a command shell would act on.
    const std::vector<std::string> arguments = {"plain",
                                                "two words",
                                                "a \"quoted\" word",
                                                "trailing\\",
                                                "back\\\\slashes\\\" and quote",
                                                "",
                                                "\xd0\x98\xd0\xb3\xd1\x80\xd0\xb0",
                                                "& | > %PATH%"};
    // The report path goes first because the probe takes its first argument as the file to write.
    std::vector<std::string> all = {Utf8Of(report)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProcessHandle probe = StartProcess(kProbe, all, dir.path(), {{"PROBE_VALUE", "set"}, {"PATH", std::nullopt}});
    ASSERT_TRUE(probe.valid());
    ASSERT_EQ(probe.Wait(std::chrono::seconds(60)), ProcessHandle::WaitResult::kExited);
    // The probe leaves its own name and the report path out of its exit code, so 8 is expected
    // here; its failure codes, 255 and 253, cannot be mistaken for that.
    EXPECT_EQ(probe.ExitCode(), static_cast<int>(arguments.size()));
    std::vector<std::string> fields = Fields(launcher::testing::ReadFile(report));
    // The folder and PROBE_VALUE come before the arguments, which makes 10 fields.
    ASSERT_EQ(fields.size(), arguments.size() + 2);
    EXPECT_TRUE(fs::equivalent(PathFromUtf8(fields[0]), dir.path()));
    EXPECT_EQ(fields[1], "set");
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 2, fields.end()), arguments);
}

TEST(Win32Processes, AProgramThatCannotStartGivesNoHandle) {
    launcher::testing::TempDir dir;
    EXPECT_FALSE(StartProcess(dir.path() / "missing.exe", {}, {}).valid());
    EXPECT_FALSE(RunProgram(dir.path() / "missing.exe", {}, {}).has_value());
}

TEST(Win32Processes, ARunningProgramIsFoundOpenedAndEnded) {
    ProcessHandle probe = StartProcess(kProbe, {"sleep"}, {});
    ASSERT_TRUE(probe.valid());
    // A sleeping probe never exits by itself, so this wait has to time out.
    EXPECT_EQ(probe.Wait(std::chrono::milliseconds(200)), ProcessHandle::WaitResult::kTimedOut);

    const std::string name = FileNameOf(kProbe);
    // The search goes by name alone, so another probe running at the same time could break this
    // check and the last one.
    EXPECT_EQ(FindOwnProcessByName(name), probe.Pid());
    std::string shouted = name;
    for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindOwnProcessByName(shouted), probe.Pid());
    EXPECT_TRUE(OpenProcessRunning(probe.Pid(), kProbe).valid());
    // A live id is not enough: the path must match the program too, and the calling process is
    // refused even when both match.
    EXPECT_FALSE(OpenProcessRunning(probe.Pid(), ExecutablePath()).valid());
    EXPECT_FALSE(OpenProcessRunning(CurrentProcessId(), ExecutablePath()).valid());

    ProcessHandle byId(probe.Pid());
    ASSERT_TRUE(byId.valid());
    EXPECT_TRUE(byId.Terminate());
    // The end is requested through one handle and seen through the other, so both must refer to
    // the same process.
    EXPECT_EQ(probe.Wait(std::chrono::seconds(30)), ProcessHandle::WaitResult::kExited);
    EXPECT_FALSE(ProcessHandle(probe.Pid()).valid());
    EXPECT_FALSE(FindOwnProcessByName(name).has_value());
}

TEST(Win32Processes, VersionResourceIsRead) {
    EXPECT_EQ(ReadExecutableVersion(kProbe).ToString(), "1.2.3.4");
    launcher::testing::TempDir dir;
    launcher::testing::WriteFile(dir.path() / "plain.exe", "MZ but nothing else");
    // A file without a readable version and a missing file both give the zero version, not an
    // error.
    EXPECT_TRUE(ReadExecutableVersion(dir.path() / "plain.exe").IsZero());
    EXPECT_TRUE(ReadExecutableVersion(dir.path() / "missing.exe").IsZero());
}

}  // namespace
}  // namespace launcher::platform
