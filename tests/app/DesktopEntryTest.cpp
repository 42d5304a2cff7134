#include <gtest/gtest.h>

#include "app/launcher/DesktopEntry.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

TEST(DesktopEntryTest, ExecQuotesThePathAsDesktopEntriesAsk) {
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/home/p/Games/launcher", R"(Exec="/home/p/Games/launcher")"},
        {"/home/p/My Games/launcher", R"(Exec="/home/p/My Games/launcher")"},
        {R"(/home/p/$x "q" `b`/launcher)", R"(Exec="/home/p/\\$x \\"q\\" \\`b\\`/launcher")"},
        {R"(/home/p/back\slash/launcher)", R"(Exec="/home/p/back\\\\slash/launcher")"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(DesktopEntryText(c.path).find(std::string(c.exec) + "\n"), std::string::npos)
            << c.path << "\n"
            << DesktopEntryText(c.path);
    }
}

TEST(DesktopEntryTest, RefusalsNameTheirReason) {
    testing::TempDir dir;
    EXPECT_NE(InstallDesktopEntry(dir / "launcher", {}).find("XDG_DATA_HOME"), std::string::npos);
    EXPECT_NE(InstallDesktopEntry(dir / "launcher", dir / "data").find("is missing beside the launcher"),
              std::string::npos);
    EXPECT_NE(InstallDesktopEntry(dir / "line\nbreak" / "launcher", dir / "data").find("line break"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "data" / "applications"));
}

}  // namespace
}  // namespace launcher
