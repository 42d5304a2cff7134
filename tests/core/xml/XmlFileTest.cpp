#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/xml/XmlFile.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(XmlFileTest, ReadsAFileWithinTheLimits) {
    TempDir folder;
    WriteFile(folder / "a.xml", "<a><b>text</b></a>");
    LimitedXmlText read = ReadLimitedXmlFile(folder / "a.xml");
    ASSERT_TRUE(read.text);
    EXPECT_EQ(*read.text, "<a><b>text</b></a>");
    EXPECT_EQ(read.problem, "");
}

TEST(XmlFileTest, RefusesWithAReason) {
    TempDir folder;
    WriteFile(folder / "deep.xml", "<a><b>x</b></a>");
    WriteFile(folder / "long.xml", "<a>0123456789</a>");
    std::filesystem::create_directory(folder / "folder.xml");
    struct Case {
        const char* file;
        std::string problem;
        bool absent;
    };
    const Case cases[] = {
        {"deep.xml", "elements nested more than 1 deep", false},
        {"long.xml", "17 bytes, more than the 16 allowed", false},
        {"missing.xml", "cannot be opened: No such file or directory", true},
        {"folder.xml", "cannot be opened: Is a directory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LimitedXmlText read = ReadLimitedXmlFile(folder / c.file, 16, 1);
        EXPECT_FALSE(read.text);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.absent, c.absent);
    }
}

// The buffer starts at the size the file reports; a file that reports none
// (as those of /proc do) is still read whole.
TEST(XmlFileTest, AFileLongerThanItsReportedSizeIsReadWhole) {
    const std::string cmdline = ReadFile("/proc/self/cmdline");
    ASSERT_GT(cmdline.size(), 1u);
    LimitedXmlText read = ReadLimitedXmlFile("/proc/self/cmdline");
    ASSERT_TRUE(read.text) << read.problem;
    EXPECT_EQ(*read.text, cmdline);
}

// A sparse file takes no disk space; were it read whole before the size is
// checked, the test would need 8 GiB of memory.
TEST(XmlFileTest, AHugeFileIsRefusedBySizeAlone) {
    TempDir folder;
    WriteFile(folder / "huge.xml", "<a>");
    std::filesystem::resize_file(folder / "huge.xml", std::uintmax_t{8} << 30);
    LimitedXmlText read = ReadLimitedXmlFile(folder / "huge.xml");
    EXPECT_FALSE(read.text);
    EXPECT_EQ(read.problem, "8589934592 bytes, more than the 4194304 allowed");
}

}  // namespace
}  // namespace launcher
