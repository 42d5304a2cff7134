/*
 * Checks that the desktop entry's Exec line leads a menu back to the exact launcher path, whatever
 * characters the path holds. Some tests compare the written text directly; others pull the value
 * out with ExecValue and decode it with ExecArguments, a small reader that is independent of the
 * code that writes the entry. One test installs the built launcher into a temporary data folder
 * and runs the system's validator over the result, and the last covers refused installs.
 */
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "app/launcher/DesktopEntry.h"
#include "harness/ToolProcess.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RunTool;
using testing::ToolResult;

// The program and arguments an Exec value stands for, read as the freedesktop
// desktop-entry rules tell a menu to: string escapes first, then the
// quoting, then the field codes, of which only the literal "%%" may appear
// here. Nullopt for anything the format forbids: a reserved character
// outside quotes, an escape the quotes do not know, an unclosed quote, a
// field code.
std::optional<std::vector<std::string>> ExecArguments(const std::string& value) {
    // First pass, string escapes only. A dollar sign written as \\$ becomes \$ here and $ in the
    // quoting pass; a literal backslash goes from four characters to two to one.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end is kept as it is; the quoting pass then rejects the
        // value.
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        const char next = value[++i];
        const std::string known = "s\\ntr";
        // An unknown escape keeps its backslash, because it may be one the quoting pass
        // understands, such as \$ or \".
        if (known.find(next) == std::string::npos) {
            unescaped += '\\';
            unescaped += next;
        } else {
            unescaped += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : '\\';
        }
    }
    std::vector<std::string> arguments;
    std::string argument;
    // Tracked apart from the text so that an empty pair of quotes still counts as an argument,
    // while a run of spaces adds none.
    bool inArgument = false, quoted = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                // Inside quotes a backslash may only precede a double quote, a backtick, a dollar
                // sign or another backslash.
                if (i + 1 == unescaped.size() || std::string("\"`$\\").find(unescaped[i + 1]) == std::string::npos) {
                    return std::nullopt;
                }
                argument += unescaped[++i];
            } else {
                argument += c;
            }
        } else if (c == ' ') {
            if (inArgument) arguments.push_back(argument);
            argument.clear();
            inArgument = false;
        } else if (c == '"') {
            quoted = inArgument = true;
        } else if (std::string("\t\n'\\><~|&;$*?#()`").find(c) != std::string::npos) {
            return std::nullopt;
        } else {
            argument += c;
            inArgument = true;
        }
    }
    if (quoted) return std::nullopt;
    if (inArgument) arguments.push_back(argument);
    // Field codes are expanded after splitting, so quotes do not shield them: 100%%U becomes
    // 100%U, while a single %U makes the whole value invalid.
    for (std::string& each : arguments) {
        std::string expanded;
        for (std::size_t i = 0; i < each.size(); ++i) {
            if (each[i] != '%') {
                expanded += each[i];
            } else if (i + 1 < each.size() && each[i + 1] == '%') {
                expanded += each[++i];
            } else {
                return std::nullopt;
            }
        }
        each = expanded;
    }
    return arguments;
}

// The leading newline in the pattern keeps a key such as TryExec from matching. An entry without
// the key gives an empty value, which decodes to no arguments and so fails the comparison with a
// path.
std::string ExecValue(const std::string& entry) {
    const std::size_t at = entry.find("\nExec=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + 6;
    // If no newline follows, the count becomes huge and substr stops at the end of the text.
    return entry.substr(start, entry.find('\n', start) - start);
}

TEST(DesktopEntryTest, ExecQuotesThePathAsDesktopEntriesAsk) {
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/home/p/Games/launcher", R"(Exec="/home/p/Games/launcher")"},
        {"/home/p/My Games/launcher", R"(Exec="/home/p/My Games/launcher")"},
        {R"(/home/p/$x "q" `b`/launcher)", R"(Exec="/home/p/\\$x \\"q\\" \\`b\\`/launcher")"},
        {R"(/home/p/back\slash/launcher)", R"(Exec="/home/p/back\\\\slash/launcher")"},
        {"/home/p/Games 100%U/launcher", R"(Exec="/home/p/Games 100%%U/launcher")"},
    };
    for (const Case& c : cases) {
        // The added newline proves that the value ends there, with no further argument after the
        // path.
        EXPECT_NE(DesktopEntryText(c.path).find(std::string(c.exec) + "\n"), std::string::npos)
            << c.path << "\n"
            << DesktopEntryText(c.path);
    }
}

// Whatever the folder is called, a menu starts exactly this executable.
TEST(DesktopEntryTest, AMenuReadsTheExactPathBackFromExec) {
    for (const std::string path :
         {"/home/p/Games 100%U/launcher", "/home/p/%f %%u 50%/launcher", R"(/home/p/a "b" `c` $d \e/launcher)",
          "/home/p/x'y ~z (1) & 2; #3 *?|<>/launcher", "/home/p/Игры/launcher"}) {
        const std::string value = ExecValue(DesktopEntryText(path));
        // Expecting a list of exactly one also catches a path that was split at a space.
        EXPECT_EQ(ExecArguments(value), std::vector<std::string>{path}) << value;
    }
}

// A real install of the built launcher from a folder whose name holds a
// field code: the desktop-file-utils check passes and the entry starts it.
TEST(DesktopEntryTest, InstallsFromAFolderNamedWithAPercentSign) {
    const fs::path built = LAUNCHER_EXECUTABLE;
    // The install needs the icons beside the program, and a build without the window has none to
    // copy.
    if (!fs::exists(built.parent_path() / "share/icons")) GTEST_SKIP() << "built without the window: no icon";
    if (!fs::exists("/usr/bin/desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
    testing::TempDir dir;
    // %U is a real field code, so a path written without doubling the percent sign would not
    // survive a menu.
    const fs::path folder = dir / "Games 100%U";
    fs::create_directories(folder);
    fs::copy_file(built, folder / "launcher");
    fs::permissions(folder / "launcher", fs::perms(0755));
    fs::copy(built.parent_path() / "share", folder / "share", fs::copy_options::recursive);

    // Going through env sets the data folder for this one process, so the entry lands in the
    // temporary folder and not in the user's own menu.
    ToolResult installed =
        RunTool("/usr/bin/env",
                {"XDG_DATA_HOME=" + (dir / "data").string(), (folder / "launcher").string(), "--install-desktop-entry"},
                std::chrono::seconds(30));
    // Stops here on failure, since the checks below read the entry this run should have written.
    ASSERT_EQ(installed.exitCode, 0) << installed.output;
    const fs::path entry = dir / "data/applications" / (std::string(kDesktopId) + ".desktop");
    ToolResult validated = RunTool("/usr/bin/desktop-file-validate", {entry.string()}, std::chrono::seconds(30));
    EXPECT_EQ(validated.exitCode, 0) << validated.output;
    const std::string value = ExecValue(ReadFile(entry));
    EXPECT_EQ(ExecArguments(value), std::vector<std::string>{(folder / "launcher").string()}) << value;
}

// Each refusal is recognised by a phrase in the returned message: no data folder, no files beside
// the launcher, and a path with a line break, which would cut the Exec line in two.
TEST(DesktopEntryTest, RefusalsNameTheirReason) {
    testing::TempDir dir;
    EXPECT_NE(InstallDesktopEntry(dir / "launcher", {}).find("XDG_DATA_HOME"), std::string::npos);
    EXPECT_NE(InstallDesktopEntry(dir / "launcher", dir / "data").find("is missing beside the launcher"),
              std::string::npos);
    // This folder is not created either, yet the message has to name the line break.
    EXPECT_NE(InstallDesktopEntry(dir / "line\nbreak" / "launcher", dir / "data").find("line break"),
              std::string::npos);
    // A refused install must not leave even an empty applications folder behind.
    EXPECT_FALSE(fs::exists(dir / "data" / "applications"));
}

}  // namespace
}  // namespace launcher
