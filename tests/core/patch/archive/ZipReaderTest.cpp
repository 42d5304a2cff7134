/*
 * Checks ZipReader on archives made by the zip program and by libzip, some of them patched byte by
 * byte afterwards. The tests open an archive, ask entryAt about its entries by index, unpack them
 * with extractEntry and compare results, files and times with what went in. Damage is aimed at
 * exact header fields, using offsets read from the intact archive, so each case shows at which of
 * the three calls a fault comes to light. Everything happens in a temporary folder, and the one
 * test that changes the process's current folder restores it.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <array>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "ArchiveFixtures.h"
#include "core/patch/archive/ZipEntryFields.h"
#include "core/patch/archive/ZipReader.h"
#include "support/TempDir.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using testing::ListFiles;
using testing::NoiseBytes;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr std::int64_t kKnownTime = 1000000000;  // 2001-09-09 01:46:40 UTC

// Each sentence ends with the length reached before it, so the text compresses well without being
// one plain repetition: the first ends in 0, the second in 45, as a sentence has 44 characters and
// the 0 adds one.
std::string TextBytes(std::size_t length) {
    std::string text;
    while (text.size() < length) text += "the quick brown fox jumps over the lazy dog " + std::to_string(text.size());
    // The last sentence usually runs past the wanted length and is cut here.
    text.resize(length);
    return text;
}

// Walks up from index 0 to the first answer other than kZipOk. A damaged entry would end the list
// just as the end of the directory does, so the caller checks the count as well.
std::map<std::string, ZipEntryInfo> ListEntries(ZipReader& reader) {
    std::map<std::string, ZipEntryInfo> entries;
    ZipEntryInfo info;
    for (std::int32_t i = 0; reader.entryAt(i, info) == kZipOk; ++i) entries[info.name] = info;
    return entries;
}

// Changes the current folder for one scope. The setting belongs to the whole process, so leaving
// it changed would affect whatever runs next.
class CurrentFolder {
public:
    // The old folder is remembered in the initializer, before the body changes it.
    explicit CurrentFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(ZipReaderTest, ReadsInfoZipArchiveWithFoldersTimesAndBothMethods) {
    TempDir dir;
    const fs::path source = dir / "source";
    const std::string text = TextBytes(100000);
    const std::string noise = NoiseBytes(50000, 1);
    WriteFile(source / "text.txt", text);
    WriteFile(source / "noise.bin", noise);
    WriteFile(source / "sub" / "inner.txt", "inner");
    utimbuf times{static_cast<time_t>(kKnownTime), static_cast<time_t>(kKnownTime)};
    // Has to come before the archive is made, since zip records the time it finds on the file.
    ASSERT_EQ(::utime((source / "text.txt").c_str(), &times), 0);
    // -n stores the .bin file, the rest is deflated; the "UT" field is written by default.
    ASSERT_TRUE(testing::RunZip(source, "-r -n .bin ../a.zip text.txt noise.bin sub"));

    auto reader = ZipReader::open(dir / "a.zip");
    ASSERT_TRUE(reader);
    ZipEntryInfo count;
    // Index -1 asks for no entry: the number of entries comes back in `index`. Here that is three
    // files and the folder "sub/".
    ASSERT_EQ(reader->entryAt(-1, count), kZipOk);
    EXPECT_EQ(count.index, 4);
    auto entries = ListEntries(*reader);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries.at("sub/").IsFolder());
    EXPECT_FALSE(entries.at("text.txt").IsFolder());
    EXPECT_EQ(entries.at("text.txt").unpackedSize, 100000);
    // The sizes reveal the methods: text far below its 100000 bytes was deflated, while noise at
    // exactly 50000 was stored.
    EXPECT_LT(entries.at("text.txt").packedSize, 20000);
    EXPECT_EQ(entries.at("noise.bin").packedSize, 50000);
    // Exact to the second whatever the local time zone, because the "UT" field holds Unix time,
    // whereas the DOS time in a header is local time in steps of two seconds.
    EXPECT_EQ(entries.at("text.txt").lastWriteTime, FileTimeFromUnix(kKnownTime));
    EXPECT_EQ(entries.at("text.txt").attributes & kFileAttributeReadOnly, 0u);

    const fs::path out = dir / "out";
    fs::create_directory(out);
    // The map goes by name: noise.bin, sub/, sub/inner.txt, text.txt. A folder's name is a prefix
    // of the names inside it and so sorts ahead of them.
    for (const auto& [name, info] : entries) {
        std::uint64_t reported = 0;
        bool piecesBounded = true;
        // Leaves the stop flag alone, so extraction runs on; the sum and the bounds are checked
        // after each entry.
        auto progress = [&](std::uint32_t bytes, bool&) {
            reported += bytes;
            piecesBounded = piecesBounded && bytes > 0 && bytes <= ZipReader::kPieceSize;
        };
        // Folder entries come first in the archive, so "sub" exists for its file.
        ASSERT_EQ(reader->extractEntry(info.index, out / name, progress), kZipOk) << name;
        // The pieces must add up to the unpacked size, not the packed one, and a folder reports
        // nothing.
        EXPECT_EQ(reported, info.IsFolder() ? 0u : static_cast<std::uint64_t>(info.unpackedSize)) << name;
        EXPECT_TRUE(piecesBounded) << name;
    }
    EXPECT_EQ(ReadFile(out / "text.txt"), text);
    EXPECT_EQ(ReadFile(out / "noise.bin"), noise);
    EXPECT_EQ(ReadFile(out / "sub" / "inner.txt"), "inner");
    struct stat st {};
    ASSERT_EQ(::stat((out / "text.txt").c_str(), &st), 0);
    // Extraction puts the entry's time on the file it writes, not the time of unpacking.
    EXPECT_EQ(st.st_mtime, kKnownTime);
}

class SelfExtractingStubTest : public ::testing::TestWithParam<bool> {};

TEST_P(SelfExtractingStubTest, OpensAndExtractsWithOrWithoutAdjustedOffsets) {
    const bool adjusted = GetParam();
    TempDir dir;
    const std::string text = TextBytes(30000);
    WriteFile(dir / "text.txt", text);
    ASSERT_TRUE(testing::RunZip(dir.path(), "plain.zip text.txt"));
    // The stub moves everything by 5000 bytes, while the offsets recorded in the archive stay as
    // they were: the first local header is still listed at 0 but stands at 5000.
    WriteFile(dir / "sfx.zip", NoiseBytes(5000, 7) + ReadFile(dir / "plain.zip"));
    if (adjusted) {
        // Rewrites the recorded offsets to include the stub. The reader has to find the entry both
        // ways, so it cannot simply add the stub's length each time.
        ASSERT_TRUE(testing::RunZip(dir.path(), "-A sfx.zip"));
    }

    auto reader = ZipReader::open(dir / "sfx.zip");
    ASSERT_TRUE(reader);
    ZipEntryInfo info;
    ASSERT_EQ(reader->entryAt(0, info), kZipOk);
    EXPECT_EQ(info.name, "text.txt");
    ASSERT_EQ(reader->extractEntry(0, dir / "out.txt", nullptr), kZipOk);
    EXPECT_EQ(ReadFile(dir / "out.txt"), text);
}

INSTANTIATE_TEST_SUITE_P(Stub, SelfExtractingStubTest, ::testing::Bool(),
                         [](const auto& naming) { return naming.param ? "Adjusted" : "NotAdjusted"; });

TEST(ZipReaderTest, IndexesOutsideTheDirectoryAndAClosedReaderAreRefused) {
    TempDir dir;
    ASSERT_TRUE(testing::MakeLibzipArchive(
        dir / "three.zip", {{"a", std::string(10, 'a')}, {"b", std::string(20, 'b')}, {"c", std::string(30, 'c')}}));
    auto reader = ZipReader::open(dir / "three.zip");
    ASSERT_TRUE(reader);
    ZipEntryInfo info;
    ASSERT_EQ(reader->entryAt(-1, info), kZipOk);
    EXPECT_EQ(info.index, 3);
    // With three entries, 3 is the first index past the end. Below zero only -1 has a meaning, so
    // -2 is refused too.
    EXPECT_EQ(reader->entryAt(3, info), kZipBadIndex);
    EXPECT_EQ(reader->entryAt(-2, info), kZipBadIndex);
    EXPECT_EQ(reader->extractEntry(3, dir / "x", nullptr), kZipBadIndex);
    // A bad index is refused before the target file is created.
    EXPECT_FALSE(fs::exists(dir / "x"));

    // Backward steps restart the walk; the same index again is served from the copy.
    for (std::int32_t index : {2, 0, 1, 1, 2, 0}) {
        ASSERT_EQ(reader->entryAt(index, info), kZipOk);
        EXPECT_EQ(info.index, index);
        // Name and size both follow from the index, so a stale copy of another entry would show:
        // index 2 must give "c" with 30 bytes.
        EXPECT_EQ(info.name, std::string(1, static_cast<char>('a' + index)));
        EXPECT_EQ(info.unpackedSize, 10 * (index + 1));
    }

    EXPECT_EQ(reader->close(), kZipOk);
    // After close even an index that worked before is refused, and a second close reports
    // kZipNotArchive instead of kZipOk.
    EXPECT_EQ(reader->entryAt(0, info), kZipBadIndex);
    EXPECT_EQ(reader->extractEntry(0, dir / "x", nullptr), kZipBadIndex);
    EXPECT_EQ(reader->close(), kZipNotArchive);
}

TEST(ZipReaderTest, NamesAreCp437UnlessFlaggedUtf8) {
    TempDir dir;
    const fs::path archive = dir / "names.zip";
    // The literals are split after the escapes because a hex escape takes in every hex digit that
    // follows, and "b", "e", "1" and "2" are such digits.
    ASSERT_TRUE(testing::MakeLibzipArchive(archive, {{"plain.txt", "1"},
                                                     {"\x81"
                                                      "ber.txt",
                                                      "2"},
                                                     {"\xC3\xBC"
                                                      "1.txt",
                                                      "3"},
                                                     {"\xC3\xBC"
                                                      "2.txt",
                                                      "4"}}));
    std::string bytes = ReadFile(archive);
    auto layout = testing::ReadLayout(bytes);
    // Bit 11 (0x800) of the flags marks a name as UTF-8. These two checks make sure libzip set it
    // as the test needs before it is cleared on the last entry.
    ASSERT_EQ(testing::GetU16(bytes, layout.centralHeaders[1] + 8) & 0x800, 0);
    ASSERT_NE(testing::GetU16(bytes, layout.centralHeaders[3] + 8) & 0x800, 0);
    // The same UTF-8 bytes without the flag are read as the DOS code page.
    testing::PutU16(bytes, layout.centralHeaders[3] + 8,
                    static_cast<std::uint16_t>(testing::GetU16(bytes, layout.centralHeaders[3] + 8) & ~0x800));
    // Only the central header was patched, the local one stays as libzip wrote it; the name is
    // therefore decoded by the directory's flag.
    WriteFile(archive, bytes);

    auto reader = ZipReader::open(archive);
    ASSERT_TRUE(reader);
    // Byte 81 in code page 437 and the flagged pair C3 BC both give the same letter, u with two
    // dots. Without the flag, C3 and BC are two box-drawing characters of three UTF-8 bytes each.
    const char* expected[] = {"plain.txt",
                              "\xC3\xBC"
                              "ber.txt",
                              "\xC3\xBC"
                              "1.txt",
                              "\xE2\x94\x9C\xE2\x95\x9D"
                              "2.txt"};
    for (std::int32_t i = 0; i < 4; ++i) {
        ZipEntryInfo info;
        ASSERT_EQ(reader->entryAt(i, info), kZipOk);
        EXPECT_EQ(info.name, expected[i]) << i;
    }
}

TEST(ZipReaderTest, StopOnFirstPieceLeavesAnEmptyFile) {
    TempDir dir;
    ASSERT_TRUE(testing::MakeLibzipArchive(dir / "a.zip", {{"big.bin", NoiseBytes(100000, 3)}}));
    auto reader = ZipReader::open(dir / "a.zip");
    ASSERT_TRUE(reader);
    int calls = 0;
    auto stopAtOnce = [&](std::uint32_t, bool& stop) {
        ++calls;
        stop = true;
    };
    EXPECT_EQ(reader->extractEntry(0, dir / "big.bin", stopAtOnce), kZipStopped);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(fs::exists(dir / "big.bin"));
    // The callback runs before its piece is written, so stopping on the first leaves nothing in
    // the file. The file itself remains, and removing it is up to the caller.
    EXPECT_EQ(fs::file_size(dir / "big.bin"), 0u);
    // The reader stays usable after a stop.
    EXPECT_EQ(reader->extractEntry(0, dir / "big.bin", nullptr), kZipOk);
    EXPECT_EQ(fs::file_size(dir / "big.bin"), 100000u);
}

TEST(ZipReaderTest, RelativeTargetsStayBelowTheFolderCurrentAtOpen) {
    TempDir dir;
    ASSERT_TRUE(testing::MakeLibzipArchive(dir / "a.zip", {{"f", "data"}}));
    fs::create_directories(dir / "one" / "base");
    fs::create_directories(dir / "one" / "elsewhere");
    // Lives outside the block so that the reader is still open after the current folder has
    // changed back.
    std::unique_ptr<ZipReader> reader;
    {
        CurrentFolder at(dir / "one" / "base");
        reader = ZipReader::open(dir / "a.zip");
    }
    ASSERT_TRUE(reader);
    CurrentFolder at(dir / "one" / "elsewhere");
    // Goes to one/base although one/elsewhere is current now, and the missing folders x and y are
    // created on the way.
    EXPECT_EQ(reader->extractEntry(0, "x/y/z.txt", nullptr), kZipOk);
    // Each path climbs above its base at some point: "a/../../x.txt" goes one down and two up. The
    // third shows that a backslash separates folders too.
    for (const char* escaping : {"../escape.txt", "a/../../x.txt", "..\\x.txt", "x/../../../y.txt"}) {
        EXPECT_EQ(reader->extractEntry(0, escaping, nullptr), kZipCannotOpen) << escaping;
    }
    // Lists the whole tree, so a file written by a refused path would appear here wherever it
    // landed.
    EXPECT_EQ(ListFiles(dir.path()), (std::vector<std::string>{"a.zip", "one/base/x/y/z.txt"}));
}

// Damaged archives: each case patches a three-entry archive and says what
// open, entryAt and extractEntry must answer for every entry.
struct DamageCase {
    const char* name;
    std::function<void(std::string& bytes, const testing::ZipLayout& layout)> damage;
    bool opens;
    // One answer for each entry in directory order. Cases that do not open leave both arrays
    // empty, as the test returns before using them.
    std::array<ZipResult, 3> entryResults;
    // Can differ from entryResults, since some faults show only in the data: second.bin declared
    // as 2000 of its 3000 stored bytes lists fine and then fails with kZipSizeMismatch.
    std::array<ZipResult, 3> extractResults;
};

void PrintTo(const DamageCase& damage, std::ostream* out) { *out << damage.name; }

class DamagedArchiveTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedArchiveTest, ReportsTheDamageWithoutCrashing) {
    const DamageCase& damage = GetParam();
    TempDir dir;
    const fs::path archive = dir / "damaged.zip";
    // Deflated, stored, deflated: the damage cases rely on this order, on these sizes and on the
    // entries' positions.
    ASSERT_TRUE(testing::MakeLibzipArchive(archive, {{"first.txt", TextBytes(20000), true},
                                                     {"second.bin", NoiseBytes(3000, 5), false},
                                                     {"third.txt", TextBytes(5000), true}}));
    std::string bytes = ReadFile(archive);
    // The layout is read from the intact bytes before the damage function runs, as afterwards the
    // headers may no longer be readable.
    damage.damage(bytes, testing::ReadLayout(bytes));
    WriteFile(archive, bytes);

    auto reader = ZipReader::open(archive);
    // Fatal, so a reader that opened against expectation is not used further.
    ASSERT_EQ(static_cast<bool>(reader), damage.opens);
    if (!reader) return;
    for (std::int32_t i = 0; i < 3; ++i) {
        ZipEntryInfo info;
        EXPECT_EQ(reader->entryAt(i, info), damage.entryResults[static_cast<std::size_t>(i)]) << "entryAt " << i;
        EXPECT_EQ(reader->extractEntry(i, dir / ("out" + std::to_string(i)), nullptr),
                  damage.extractResults[static_cast<std::size_t>(i)])
            << "extractEntry " << i;
    }
}

constexpr auto kOk = kZipOk;

// The cases go from faults that prevent opening, through headers that entryAt refuses, to data
// that only extractEntry finds wrong. Damage normally stays with its own entry. A broken central
// header is the exception: the walk to later entries passes through it, so entry 2 is lost along
// with entry 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedArchiveTest,
    ::testing::Values(
        DamageCase{"TruncatedToHalf", [](std::string& b, const auto&) { b.resize(b.size() / 2); }, false, {}, {}},
        DamageCase{"EndRecordCut", [](std::string& b, const auto&) { b.pop_back(); }, false, {}, {}},
        DamageCase{"NotAnArchive", [](std::string& b, const auto&) { b = NoiseBytes(b.size(), 9); }, false, {}, {}},
        DamageCase{"OtherDiskEntryCount",
                   [](std::string& b, const auto& l) { testing::PutU16(b, l.endRecord + 8, 2); }, false, {}, {}},
        DamageCase{"DirectoryLargerThanItsPlace",
                   [](std::string& b, const auto& l) {
                       // One byte more than all the space ahead of the end record, so a directory
                       // of this size cannot fit whatever its offset.
                       testing::PutU32(b, l.endRecord + 12, static_cast<std::uint32_t>(l.endRecord + 1));
                   },
                   false, {}, {}},
        DamageCase{"UnsupportedMethod",
                   [](std::string& b, const auto& l) {
                       // Changed in both headers, so they agree and only the method itself can be
                       // the reason for refusing the entry.
                       testing::PutU16(b, l.centralHeaders[0] + 10, 12);
                       testing::PutU16(b, l.localHeaders[0] + 8, 12);
                   },
                   true, {kZipDamagedEntry, kOk, kOk}, {kZipDamagedEntry, kOk, kOk}},
        DamageCase{"LocalMethodDisagrees",
                   [](std::string& b, const auto& l) { testing::PutU16(b, l.localHeaders[0] + 8, 0); }, true,
                   {kZipDamagedEntry, kOk, kOk}, {kZipDamagedEntry, kOk, kOk}},
        DamageCase{"LocalOffsetMisses",
                   [](std::string& b, const auto& l) {
                       // One byte too far but still inside the file: there is something to read,
                       // only no local header signature, which gives kZipDamagedEntry instead of
                       // kZipBadHeader.
                       testing::PutU32(b, l.centralHeaders[1] + 42, testing::GetU32(b, l.centralHeaders[1] + 42) + 1);
                   },
                   true, {kOk, kZipDamagedEntry, kOk}, {kOk, kZipDamagedEntry, kOk}},
        DamageCase{"LocalOffsetBeyondFile",
                   [](std::string& b, const auto& l) { testing::PutU32(b, l.centralHeaders[2] + 42, 0xFFFFFF00u); },
                   true, {kOk, kOk, kZipBadHeader}, {kOk, kOk, kZipBadHeader}},
        DamageCase{"CentralHeaderBroken",
                   [](std::string& b, const auto& l) { testing::PutU32(b, l.centralHeaders[1], 0x12345678u); }, true,
                   {kOk, kZipBadHeader, kZipBadHeader}, {kOk, kZipBadHeader, kZipBadHeader}},
        DamageCase{"NameRunsPastDirectory",
                   [](std::string& b, const auto& l) { testing::PutU16(b, l.centralHeaders[2] + 28, 0xFFFF); }, true,
                   {kOk, kOk, kZipBadHeader}, {kOk, kOk, kZipBadHeader}},
        DamageCase{"DeflateDataDamaged",
                   [](std::string& b, const auto& l) { b[l.dataStarts[0]] = static_cast<char>(0xFF); }, true,
                   {kOk, kOk, kOk}, {kZipReadWriteError, kOk, kOk}},
        DamageCase{"DeflateDataCutShort",
                   [](std::string& b, const auto& l) { testing::PutU32(b, l.centralHeaders[0] + 20, 10); }, true,
                   {kOk, kOk, kOk}, {kZipReadWriteError, kOk, kOk}},
        DamageCase{"CrcRecordWrong",
                   [](std::string& b, const auto& l) {
                       // The data and the local header stay right, so the mismatch shows that
                       // extraction checks against the directory's CRC.
                       testing::PutU32(b, l.centralHeaders[0] + 16, testing::GetU32(b, l.centralHeaders[0] + 16) ^ 4u);
                   },
                   true, {kOk, kOk, kOk}, {kZipCrcMismatch, kOk, kOk}},
        DamageCase{"StoredDeclaredSmaller",
                   [](std::string& b, const auto& l) { testing::PutU32(b, l.centralHeaders[1] + 24, 2000); }, true,
                   {kOk, kOk, kOk}, {kOk, kZipSizeMismatch, kOk}},
        DamageCase{"DeflatedDeclaredLarger",
                   [](std::string& b, const auto& l) { testing::PutU32(b, l.centralHeaders[2] + 24, 6000); }, true,
                   {kOk, kOk, kOk}, {kOk, kOk, kZipSizeMismatch}},
        DamageCase{"StoredDataBeyondFile",
                   [](std::string& b, const auto& l) { testing::PutU32(b, l.centralHeaders[1] + 20, 0x7FFFFFF0u); },
                   true, {kOk, kOk, kOk}, {kOk, kZipReadWriteError, kOk}}),
    [](const auto& naming) { return std::string(naming.param.name); });

}  // namespace
}  // namespace launcher
