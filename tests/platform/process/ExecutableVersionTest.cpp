/*
 * Checks that a four-part version is read from Windows and Linux executables, and that anything
 * else reads as 0.0.0.0. BuildPe assembles a tiny PE image in memory, which the tests then
 * truncate or garble; the ELF tests use this test program and the process probe, whose embedded
 * versions are known. Altered images go through VersionOfBytes, which writes them to a file
 * because the lookup takes a path.
 */
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/ExecutableVersion.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Stores the low 16 bits, lowest byte first, as PE fields are laid out. The caller makes sure that
// `at + 1` lies inside the image.
void Put16(std::string& image, std::size_t at, std::uint32_t value) {
    image[at] = static_cast<char>(value & 0xff);
    image[at + 1] = static_cast<char>(value >> 8 & 0xff);
}

void Put32(std::string& image, std::size_t at, std::uint32_t value) {
    Put16(image, at, value & 0xffff);
    Put16(image, at + 2, value >> 16);
}

// Where the smallest image BuildPe makes keeps its parts.
constexpr std::size_t kPeHeader = 0x40;
// File offset and load address of the section differ on purpose, so a lookup that mixes them up
// misses the data.
constexpr std::size_t kRawResources = 0x200;
constexpr std::uint32_t kResourceRva = 0x1000;
constexpr std::size_t kVersionInfo = 0x60;  // inside the resources
// 6 bytes of lengths and type, 32 for the UTF-16 key with its terminator, 2 of padding and 52 of
// fixed file information.
constexpr std::size_t kVersionInfoSize = 92;
// 48 is 40 for the header and key plus 8 for the signature and structure version. The sum is
// 0x290, where the two version words begin.
constexpr std::size_t kFileVersionWords = kRawResources + kVersionInfo + 48;

// A Windows executable reduced to what the version lookup walks: headers, one
// ".rsrc" section with the tree RT_ICON + RT_VERSION -> id 1 -> language
// 0x409 -> VS_VERSIONINFO. The file ends with the version block.
std::string BuildPe(bool pe32Plus, std::array<std::uint16_t, 4> version) {
    const std::size_t resourceSize = kVersionInfo + kVersionInfoSize;
    // Zero filled, so every field not set below reads as 0. The whole image is 512 + 96 + 92 = 700
    // bytes.
    std::string image(kRawResources + resourceSize, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3c, kPeHeader);
    // The explicit length keeps the two NULs, which a plain literal would lose.
    image.replace(kPeHeader, 4, std::string("PE\0\0", 4));
    const std::size_t coff = kPeHeader + 4;
    const std::size_t optional = coff + 20;
    const std::uint32_t optionalSize = pe32Plus ? 240 : 224;
    // The directories follow the fixed part of the optional header, which is 16 bytes longer in
    // PE32+.
    const std::size_t directories = optional + (pe32Plus ? 112 : 96);
    Put16(image, coff, pe32Plus ? 0x8664 : 0x14c);
    Put16(image, coff + 2, 1);  // one section
    Put16(image, coff + 16, optionalSize);
    Put16(image, optional, pe32Plus ? 0x20b : 0x10b);
    Put32(image, directories - 4, 16);  // number of data directories
    // Each directory takes 8 bytes and resources are number 2, hence offset 16.
    Put32(image, directories + 16, kResourceRva);
    Put32(image, directories + 20, resourceSize);

    const std::size_t section = optional + optionalSize;
    image.replace(section, 5, ".rsrc");
    // These four fields map addresses to file offsets: address 0x1060 is 0x60 into the section and
    // so lies at 0x200 + 0x60 = 0x260 in the file.
    Put32(image, section + 8, resourceSize);
    Put32(image, section + 12, kResourceRva);
    Put32(image, section + 16, resourceSize);
    Put32(image, section + 20, kRawResources);

    // A tree level is a 16-byte header, with the count of numbered entries at offset 14, and 8
    // bytes per entry. The root with two entries ends at 0x20, the name level with one at 0x38,
    // the language level at 0x50, and the 16-byte data entry at 0x60, where the version block
    // starts.
    const std::size_t r = kRawResources;
    Put16(image, r + 14, 2);  // root: two numbered types
    Put32(image, r + 16, 3);  // RT_ICON first, to be passed over
    // The high bit marks an offset to a further level; without it, as in the language entry below,
    // the offset leads to a data entry. Both count from the start of the resources.
    Put32(image, r + 20, 0x80000000 | 0x20);
    Put32(image, r + 24, 16);  // RT_VERSION
    Put32(image, r + 28, 0x80000000 | 0x20);
    Put16(image, r + 0x20 + 14, 1);  // name level: id 1
    Put32(image, r + 0x20 + 16, 1);
    Put32(image, r + 0x20 + 20, 0x80000000 | 0x38);
    Put16(image, r + 0x38 + 14, 1);  // language level: 0x409 -> data entry
    Put32(image, r + 0x38 + 16, 0x409);
    Put32(image, r + 0x38 + 20, 0x50);
    // Unlike the offsets in the tree, this is a load address and must be mapped through the
    // section table.
    Put32(image, r + 0x50, kResourceRva + kVersionInfo);  // data entry
    Put32(image, r + 0x50 + 4, kVersionInfoSize);

    const std::size_t v = r + kVersionInfo;
    Put16(image, v, kVersionInfoSize);
    Put16(image, v + 2, 52);
    const std::u16string key = u"VS_VERSION_INFO";
    for (std::size_t i = 0; i < key.size(); ++i) Put16(image, v + 6 + 2 * i, key[i]);
    Put32(image, v + 40, 0xfeef04bd);
    Put32(image, v + 44, 0x00010000);
    Put32(image, v + 48, std::uint32_t{version[0]} << 16 | version[1]);
    Put32(image, v + 52, std::uint32_t{version[2]} << 16 | version[3]);
    return image;
}

class ExecutableVersionTest : public ::testing::Test {
protected:
    std::string VersionOfBytes(const std::string& bytes) {
        WriteFile(dir_ / "file.exe", bytes);
        return ReadExecutableVersion(dir_ / "file.exe").ToString();
    }
    TempDir dir_;
};

TEST_F(ExecutableVersionTest, PeAndPe32PlusVersionResourcesAreRead) {
    for (bool pe32Plus : {false, true}) {
        EXPECT_EQ(VersionOfBytes(BuildPe(pe32Plus, {1, 2, 3, 4})), "1.2.3.4") << pe32Plus;
        // 65535 fills a part completely, and 513 is 0x0201, so swapped bytes would give 258
        // instead.
        EXPECT_EQ(VersionOfBytes(BuildPe(pe32Plus, {65535, 0, 513, 7})), "65535.0.513.7") << pe32Plus;
    }
}

TEST_F(ExecutableVersionTest, EveryTruncationOfAPeReadsZero) {
    const std::string image = BuildPe(true, {1, 2, 3, 4});
    // The longest cut, 699 bytes, still holds all version words but not the whole block, and must
    // read zero too.
    for (std::size_t length = 0; length < image.size(); ++length) {
        ASSERT_EQ(VersionOfBytes(image.substr(0, length)), "0.0.0.0") << "length " << length;
    }
}

// Any single byte set to a hostile value either leaves the lookup working or
// makes it give up; it never reads past the file or finds a wrong version.
TEST_F(ExecutableVersionTest, GarbledPeGivesTheVersionOrZero) {
    const std::string image = BuildPe(false, {1, 2, 3, 4});
    // End of the section table in a PE32 image: 352. The loop jumps from there to 512.
    const std::size_t headersEnd = kPeHeader + 4 + 20 + 224 + 40;
    for (std::size_t at = 0; at < image.size(); ++at) {
        if (at == headersEnd) at = kRawResources;  // padding that nothing reads
        // Changing the version words themselves would rightly give another version.
        if (at >= kFileVersionWords && at < kFileVersionWords + 8) continue;
        // These are the edges of a byte: 0x80 sets just the top bit, which in the last byte of a
        // tree entry's offset turns a data entry into a further level or back, and 0xff there
        // gives an offset far past the file.
        for (char value : {'\0', '\x7f', '\x80', '\xff'}) {
            std::string garbled = image;
            garbled[at] = value;
            std::string version = VersionOfBytes(garbled);
            ASSERT_TRUE(version == "1.2.3.4" || version == "0.0.0.0") << "byte " << at << ": " << version;
        }
    }
}

// Leading zeros must not make a part octal: 010 has to come out as 10, not 8.
TEST_F(ExecutableVersionTest, OwnNoteIsReadFromTheRunningExecutable) {
    // This test program embeds 7 08 010 65535 through launcher_embed_version_note.
    EXPECT_EQ(ReadExecutableVersion("/proc/self/exe").ToString(), "7.8.10.65535");
    EXPECT_EQ(ReadExecutableVersion(PROCESS_PROBE_PATH).ToString(), "1.2.3.4");
}

TEST_F(ExecutableVersionTest, NoteIsFoundThroughProgramHeadersWithoutSectionTable) {
    std::string elf = ReadFile(PROCESS_PROBE_PATH);
    // Makes sure the whole 64-byte ELF header is there before it is patched.
    ASSERT_GT(elf.size(), 0x40u);
    for (std::size_t at = 0x28; at < 0x30; ++at) elf[at] = '\0';  // e_shoff of ELF64
    EXPECT_EQ(VersionOfBytes(elf), "1.2.3.4");
}

TEST_F(ExecutableVersionTest, TruncatedElfGivesTheVersionOrZero) {
    const std::string elf = ReadFile(PROCESS_PROBE_PATH);
    for (std::size_t step = 0; step < 64; ++step) {
        // Multiplying before dividing spreads the cuts evenly, from an empty file up to 63/64 of
        // it. Where the note lies depends on how the program was linked, so a cut may or may not
        // lose it.
        std::string version = VersionOfBytes(elf.substr(0, elf.size() * step / 64));
        ASSERT_TRUE(version == "1.2.3.4" || version == "0.0.0.0") << step << ": " << version;
    }
}

TEST_F(ExecutableVersionTest, FilesWithoutVersionReadZero) {
    fs::copy_file("/bin/sleep", dir_ / "plain-elf");  // an ELF without our note
    // These 29 bytes end before offset 0x3c, where a real image says where its PE header is.
    WriteFile(dir_ / "text.exe", "MZ but nothing more than text");
    WriteFile(dir_ / "empty.exe", "");
    fs::create_directory(dir_ / "folder.exe");
    // A folder and a missing path must also give zero rather than throw.
    for (const char* name : {"plain-elf", "text.exe", "empty.exe", "folder.exe", "missing.exe"}) {
        EXPECT_TRUE(ReadExecutableVersion(dir_ / name).IsZero()) << name;
    }
}

}  // namespace
}  // namespace launcher::platform
