#include <filesystem>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

// Two starts on one installation may spell its folder differently; a link
// to the folder is the same installation too.
TEST(FolderIdentity, OneFolderHasOneIdentityHoweverItIsSpelled) {
    testing::TempDir dir;
    ASSERT_TRUE(CreateOneFolder(dir / "game"));
    fs::create_directory_symlink(dir / "game", dir / "link");
    const std::string identity = FolderIdentity(dir / "game");
    for (const fs::path& spelling : {dir / "game/", dir / "game/./../game", dir / "link"}) {
        EXPECT_EQ(FolderIdentity(spelling), identity) << spelling;
    }
    EXPECT_NE(FolderIdentity(dir / "Game"), identity) << "names differing in case are other folders here";
}

}  // namespace
}  // namespace launcher::platform
