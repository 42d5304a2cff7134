// Whether other users can change the launcher's folder: the folder and every
// folder above it, by mode and by owner, through links as well.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/FolderWriters.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// An unprivileged account that exists on every Debian system.
constexpr uid_t kNobody = 65534;

// Sets the mode with chmod because the mode of a newly created folder is cut by the umask. Only
// the last folder of `path` gets `mode`; a row that cares about a parent's mode makes the parent
// with an earlier call.
fs::path MakeFolder(const fs::path& path, mode_t mode) {
    fs::create_directories(path);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    return path;
}

// Giving a file to another user takes root's privilege, so the rows that call this set needsRoot.
void GiveAway(const fs::path& path) { EXPECT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path; }

// Each row builds a small tree and looks for a piece of the reason. "it" stands for the checked
// folder itself, while a path ending such as "/games" shows that a folder above was blamed.
TEST(FolderWritersTest, TellsWhenOtherUsersCanChangeTheFolder) {
    struct Case {
        const char* what;
        // Makes the installation below `root` and returns the folder to check.
        std::function<fs::path(const fs::path& root)> make;
        // Part of the reason given; empty when no warning is due.
        std::string reason;
        bool needsRoot = false;
    } cases[] = {
        {"owner-only folder", [](const fs::path& root) { return MakeFolder(root / "game", 0755); }, ""},
        {"folder writable by everyone", [](const fs::path& root) { return MakeFolder(root / "game", 0777); },
         "it is writable by every user"},
        {"folder writable by its group", [](const fs::path& root) { return MakeFolder(root / "game", 0775); },
         "it is writable by its group"},
        {"shared folder with the sticky bit: others can still add a file",
         [](const fs::path& root) { return MakeFolder(root / "game", 01777); }, "it is writable by every user"},
        {"folder above writable by everyone",
         [](const fs::path& root) {
             // Whoever can write to "games" can rename "game" and put another folder in its place,
             // although "game" itself is 0755.
             MakeFolder(root / "games", 0777);
             return MakeFolder(root / "games" / "game", 0755);
         },
         "/games is writable by every user"},
        {"folder above shared with the sticky bit, as /tmp",
         [](const fs::path& root) {
             // With the sticky bit, other users cannot rename or delete entries they do not own,
             // so "game" cannot be swapped and no reason is due. On the checked folder itself the
             // bit does not help, as an earlier row expects.
             MakeFolder(root / "games", 01777);
             return MakeFolder(root / "games" / "game", 0755);
         },
         ""},
        {"folder of another user",
         [](const fs::path& root) {
             const fs::path game = MakeFolder(root / "game", 0755);
             GiveAway(game);
             return game;
         },
         "it belongs to user 65534", true},
        {"folder above of another user",
         [](const fs::path& root) {
             // "game" stays ours, but the owner of the folder above can still replace it.
             GiveAway(MakeFolder(root / "games", 0755));
             return MakeFolder(root / "games" / "game", 0755);
         },
         "/games belongs to user 65534", true},
        {"a link to a folder inside one everyone can write",
         [](const fs::path& root) {
             MakeFolder(root / "shared", 0777);
             MakeFolder(root / "shared" / "game", 0755);
             // The returned path never mentions "shared", so the reason can be found only by
             // following the link to its target.
             fs::create_directory_symlink(root / "shared" / "game", root / "game");
             return root / "game";
         },
         "/shared is writable by every user"},
        {"a link that everyone can replace, to a safe folder",
         [](const fs::path& root) {
             MakeFolder(root / "safe" / "game", 0755);
             MakeFolder(root / "shared", 0777);
             // The reverse of the row before: the target is fine, but the link can be replaced.
             // Checking just the resolved path would miss it.
             fs::create_directory_symlink(root / "safe" / "game", root / "shared" / "game");
             return root / "shared" / "game";
         },
         "/shared is writable by every user"},
        {"a relative path with a closing separator",
         [](const fs::path& root) {
             MakeFolder(root / "game", 0777);
             // Appending "" adds the closing separator and leaves an empty last component. The
             // reason must still say "it", so the path has to lead to the folder itself and not to
             // one above.
             return fs::relative(root / "game", fs::current_path()) / "";
         },
         "it is writable by every user"},
        {"a folder not made yet, in a safe folder", [](const fs::path& root) { return root / "missing"; }, ""},
        {"a folder not made yet, in one everyone can write",
         [](const fs::path& root) { return MakeFolder(root / "shared", 0777) / "missing"; },
         "/shared is writable by every user"},
        {"a folder that cannot be looked into",
         [](const fs::path& root) {
             // A path below a regular file fails with "not a directory" instead of "no such file",
             // which sets this row apart from the folders not made yet.
             WriteFile(root / "file", "");
             return root / "file" / "game";
         },
         "cannot be checked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passes over this row alone; the others still run without root.
        if (c.needsRoot && ::geteuid() != 0) continue;
        TempDir root;
        // Gives the root a known mode, so that it is never itself the reason. Rows that expect no
        // reason also depend on the folders above it giving none.
        ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
        const fs::path folder = c.make(root.path());
        const std::string why = WhyOtherUsersCanChange(folder);
        if (c.reason.empty()) {
            // Compared in full, because searching for an empty string would succeed in any text.
            EXPECT_EQ(why, "");
        } else {
            EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        }
    }
}

}  // namespace
}  // namespace launcher::platform
