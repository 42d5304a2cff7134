/*
 * Starts real programs and checks what reaches them and what becomes of them: environment,
 * arguments, working folder, descriptors, exit code and reaping. Children report through files in
 * the temporary folder, written by a shell script or by the process probe, and the tests read
 * these once the program has ended. Handles are checked for time-outs, for killing a process
 * through a second handle, and for leaving no zombie when dropped.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Processes.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ReadFile;
using testing::TempDir;
using Wait = ProcessHandle::WaitResult;

// Each part must be ended by a NUL: empty parts are kept, and text after the last NUL is dropped.
// "0\0/work\0\0" gives "0", "/work" and "".
std::vector<std::string> SplitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    return parts;
}

// True once the process is gone or at least no longer a child of ours, so
// that a zombie left unreaped makes this wait run out.
bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
    // The steady clock keeps the limit right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        // A reaped process has no stat file left. A zombie still has one and still names us as its
        // parent, so it keeps the loop going until the limit.
        if (!std::getline(stat, text)) return true;
        // "pid (comm) state ppid ...": comm may hold blanks, so read after ')'.
        std::istringstream rest(text.substr(text.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        // Another parent means that the child was handed on or that its id already belongs to a
        // different process.
        if (parent != ::getpid()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class ProcessesTest : public ::testing::Test {
protected:
    std::optional<int> RunProgramWith(const fs::path& program, const std::vector<std::string>& arguments,
                                      const EnvironmentChanges& environment) {
        ProcessHandle process = StartProcess(program, arguments, dir_.path(), environment);
        // A program that did not start and one that did not end in time both give nullopt, so a
        // test expecting an exit code fails in either case.
        if (!process.valid() || process.Wait(std::chrono::seconds(30)) != Wait::kExited) return std::nullopt;
        return process.ExitCode();
    }

    // A copy of sleep under a name of our own.
    fs::path Sleeper(const std::string& name) {
        fs::path copy = dir_ / name;
        fs::copy_file("/bin/sleep", copy);
        return copy;
    }

    // Our process id keeps the names of test runs going on at the same time apart.
    const std::string name_ = "OstrandSleeperProbe" + std::to_string(::getpid());
    TempDir dir_;
};

TEST_F(ProcessesTest, EnvironmentChangesSetAndRemoveVariablesOfOurs) {
    ASSERT_EQ(::setenv("PROCESSES_TEST_KEPT", "kept", 1), 0);
    ASSERT_EQ(::setenv("PROCESSES_TEST_REMOVED", "ours", 1), 0);
    ASSERT_EQ(::setenv("PROCESSES_TEST_REPLACED", "ours", 1), 0);
    const fs::path report = dir_ / "environment";
    // Sorting makes the report independent of the order in which the variables are passed on.
    const std::string script = "env | grep '^PROCESSES_TEST_' | sort > '" + report.string() + "'";
    // nullopt removes a variable and a string sets it. A value may hold '=', since only the first
    // one ends the name.
    const EnvironmentChanges changes = {{"PROCESSES_TEST_REMOVED", std::nullopt},
                                        {"PROCESSES_TEST_REPLACED", "theirs"},
                                        {"PROCESSES_TEST_NEW", "two words=and more"}};
    EXPECT_EQ(RunProgramWith("/bin/sh", {"-c", script}, changes), 0);
    // KEPT is in no change and must be inherited, while REMOVED must be missing altogether, not
    // just empty.
    EXPECT_EQ(ReadFile(report),
              "PROCESSES_TEST_KEPT=kept\nPROCESSES_TEST_NEW=two words=and more\nPROCESSES_TEST_REPLACED=theirs\n");
    ::unsetenv("PROCESSES_TEST_KEPT");
    ::unsetenv("PROCESSES_TEST_REMOVED");
    ::unsetenv("PROCESSES_TEST_REPLACED");
}

TEST_F(ProcessesTest, MalformedEnvironmentChangeStartsNothing) {
    // The environment is a list of NUL-ended "name=value" strings, so none of these could be
    // passed on faithfully: the name "NAME=VALUE" with value "x" would arrive as NAME set to
    // "VALUE=x". The explicit lengths keep the NULs inside the strings.
    const EnvironmentChange malformed[] = {
        {"", "value"}, {"NAME=VALUE", "x"}, {std::string("NA\0ME", 6), "x"}, {"NAME", std::string("va\0lue", 6)}};
    for (const EnvironmentChange& change : malformed) {
        // /bin/true would exit with 0 had it been started, so nullopt tells a refusal from a run.
        EXPECT_EQ(RunProgramWith("/bin/true", {}, {change}), std::nullopt) << change.name;
    }
}

TEST_F(ProcessesTest, WaitTimesOutUntilTerminateEndsTheProcess) {
    ProcessHandle child = StartProcess(Sleeper(name_), {"30"}, dir_.path());
    ASSERT_TRUE(child.valid());
    ProcessHandle other(child.Pid());  // waits as for a process that is not ours
    ASSERT_TRUE(other.valid());

    EXPECT_EQ(child.Wait(100ms), Wait::kTimedOut);
    // A wait of 0 ms only asks for the present state.
    EXPECT_EQ(other.Wait(0ms), Wait::kTimedOut);
    EXPECT_TRUE(other.Terminate());
    EXPECT_EQ(other.Wait(10s), Wait::kExited);
    // The wait through `other` must not use up the exit status, which `child` still has to
    // deliver.
    EXPECT_EQ(child.Wait(10s), Wait::kExited);
    // An end by signal is reported the way shells do it: 128 + 9 = 137 for SIGKILL.
    EXPECT_EQ(child.ExitCode(), 128 + SIGKILL);
    EXPECT_TRUE(child.Terminate());  // already gone
    // The child has been reaped by now, so its id no longer names a process to open.
    EXPECT_FALSE(ProcessHandle(child.Pid()).valid());
}

TEST_F(ProcessesTest, ArgumentsReachTheProgramVerbatimInItsWorkingFolder) {
    const fs::path work = dir_ / "work folder";
    fs::create_directory(work);
    // Kept outside `work`, which has to stay empty for the last check.
    const fs::path report = dir_ / "report";
    // If a shell took part, these would be split, expanded or run, and `touch` would leave a file
    // in the working folder. The empty string must arrive as an argument of its own.
    const std::vector<std::string> tricky = {
        "two words", "$(touch injected)", "`touch injected`", "; touch injected", "*", "", "'\"\\", "|&<>\n"};
    std::vector<std::string> arguments = {report.string()};
    arguments.insert(arguments.end(), tricky.begin(), tricky.end());

    // A descriptor without close-on-exec must still not reach the program.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // Without an open descriptor here, the count of 0 below would prove nothing.
    ASSERT_GE(leaked, 0);
    std::optional<int> exitCode = RunProgram(PROCESS_PROBE_PATH, arguments, work);
    ::close(leaked);

    // The probe exits with the number of arguments after the report's path, here 8.
    ASSERT_EQ(exitCode, static_cast<int>(tricky.size()));
    std::vector<std::string> recorded = SplitAtNul(ReadFile(report));
    // The descriptor count and the folder come before the arguments, which makes 10 parts.
    ASSERT_EQ(recorded.size(), tricky.size() + 2);
    EXPECT_EQ(recorded[0], "0") << "inherited descriptors";
    // The probe asks the system for its folder and gets a path with links resolved, so the
    // expected one is resolved too.
    EXPECT_EQ(fs::path(recorded[1]), fs::canonical(work));
    EXPECT_EQ(std::vector<std::string>(recorded.begin() + 2, recorded.end()), tricky);
    EXPECT_TRUE(fs::is_empty(work));
}

TEST_F(ProcessesTest, ProgramThatCannotStartGivesNoHandle) {
    // A valid script, but written without the execute permission.
    const fs::path notExecutable = dir_ / "data.txt";
    testing::WriteFile(notExecutable, "#!/bin/sh\nexit 0\n");
    struct Case {
        fs::path program;
        fs::path folder;
    } cases[] = {{dir_ / "missing", dir_.path()}, {notExecutable, dir_.path()}, {"/bin/true", dir_ / "no-folder"}};
    // A bad folder has to fail the start just as a bad program does, rather than run the program
    // somewhere else.
    for (const Case& c : cases) {
        EXPECT_FALSE(StartProcess(c.program, {}, c.folder).valid()) << c.program << " in " << c.folder;
        EXPECT_EQ(RunProgram(c.program, {}, c.folder), std::nullopt) << c.program;
    }
    // An empty folder, unlike a missing one, is accepted.
    EXPECT_EQ(RunProgram("/bin/true", {}, {}), 0);
}

TEST_F(ProcessesTest, DroppedHandleStillReapsTheChild) {
    // "0" ends at about the time its handle is dropped, while "0.3" should still be running then,
    // so the child has to be reaped whether it ends early or late.
    for (const char* seconds : {"0", "0.3"}) {
        pid_t pid = 0;
        {
            // The copy fails if its target exists, so each round needs its own name.
            ProcessHandle child = StartProcess(Sleeper(name_ + seconds), {seconds}, dir_.path());
            ASSERT_TRUE(child.valid());
            // Noted while the handle lives, because the check comes after its end.
            pid = child.Pid();
        }
        EXPECT_TRUE(GoneWithin(pid, 10s)) << "a zombie stays after sleep " << seconds;
    }
}

}  // namespace
}  // namespace launcher::platform
