#include "core/patch/archive/ZipFollower.h"

#include <libdeflate.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "core/patch/archive/EntryDataReader.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"
#include "platform/FileSystem.h"
#include "platform/WriteBehindFile.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;
using namespace zip_records;

// Unpacked bytes taken at a time: a stored entry is read straight into it,
// so a read waits for at most this much of the download.
constexpr std::size_t kPiece = 1 << 20;
// How much of an unpacked file may wait unflushed: see FlushEvery.
constexpr std::uint64_t kFlushEvery = 128 << 20;
// Marks a size or offset kept in a Zip64 field.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;

// Names that read the same to every reader, that libzip would write as a
// file and that stay in the destination.
bool IsPlainFileName(const std::string& name) {
    TRACE_FUNCTION();
    if (name.empty() || name.back() == '/' || name.back() == '\\') return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Empty when the header describes an entry the follower can take.
std::string LayoutProblem(const LocalHeader& header) {
    TRACE_FUNCTION();
    if ((header.flags & (kFlagEncrypted | kFlagDataDescriptor)) != 0) return "an entry is encrypted or sized after it";
    if (header.method != kMethodStored && header.method != kMethodDeflated) return "an entry has another method";
    if (header.packedSize == kZip64Marker || header.unpackedSize == kZip64Marker) return "an entry needs Zip64";
    return {};
}

}  // namespace

ZipFollower::ZipFollower(fs::path archive, fs::path destination, ReadableProbe readable)
    : archive_(std::move(archive)), destination_(std::move(destination)), readable_(std::move(readable)) {
    TRACE_FUNCTION();
    thread_ = std::thread([this] { Run(); });
}

ZipFollower::~ZipFollower() {
    TRACE_FUNCTION();
    signals_.Stop();
    if (thread_.joinable()) thread_.join();
    if (!kept_) DeleteWritten();
}

void ZipFollower::DownloadOver() {
    TRACE_FUNCTION();
    signals_.DownloadOver();
}

bool ZipFollower::Finish() {
    TRACE_FUNCTION();
    signals_.DownloadOver();
    if (thread_.joinable()) thread_.join();
    kept_ = unpacked_;
    return unpacked_;
}

void ZipFollower::Run() {
    TRACE_FUNCTION();
    try {
        unpacked_ = Follow();
    } catch (const std::exception& error) {
        unpacked_ = GiveUp(error.what());
    }
    if (unpacked_) return;
    DeleteWritten();
    if (!reason_.empty()) LogLine("Unpacked after its download, " + reason_ + ": " + archive_.string());
}

bool ZipFollower::GiveUp(std::string reason) {
    TRACE_FUNCTION();
    if (!signals_.Stopped()) reason_ = std::move(reason);
    return false;
}

bool ZipFollower::Follow() {
    TRACE_FUNCTION();
    ArrivingArchive archive(archive_, readable_, signals_);
    std::uint64_t offset = 0;
    for (;;) {
        std::uint8_t bytes[kLocalHeaderSize];
        if (!archive.ReadAt(offset, bytes, sizeof bytes)) return GiveUp("the archive ends before its directory");
        std::optional<LocalHeader> header = DecodeLocalHeader(bytes);
        // The first record that is no local header should be the directory.
        if (!header) break;
        if (std::string problem = LayoutProblem(*header); !problem.empty()) return GiveUp(problem);
        FollowedEntry entry{offset, *header, std::string(header->nameLength, '\0'), {}};
        if (!archive.ReadAt(offset + kLocalHeaderSize, entry.storedName.data(), entry.storedName.size())) {
            return GiveUp("an entry's name cannot be read");
        }
        std::optional<fs::path> target = platform::JoinInside(destination_, "", entry.storedName);
        if (!IsPlainFileName(entry.storedName) || !target) return GiveUp("an entry's name is not a plain file name");
        const bool repeated = std::any_of(entries_.begin(), entries_.end(),
                                          [&](const FollowedEntry& earlier) { return earlier.target == *target; });
        if (repeated) return GiveUp("two entries name the same file");
        entry.target = *target;
        entries_.push_back(entry);
        if (!Unpack(archive, entries_.back())) return false;
        offset = entry.End();
    }
    if (!archive.WaitForAll()) return GiveUp("the download ended before the whole archive was there");
    std::string why;
    if (!DirectoryListsExactly(archive_, entries_, why)) return GiveUp(why);
    return true;
}

bool ZipFollower::Unpack(ArrivingArchive& archive, FollowedEntry& entry) {
    TRACE_FUNCTION();
    std::error_code ec;
    fs::create_directories(entry.target.parent_path(), ec);
    // As ExtractZip writes: a link planted where the file goes must not send
    // the data elsewhere.
    // Handed to the disk while the download goes on, so that moving the pack
    // into place afterwards finds nothing left to flush.
    platform::WriteBehindFile out = platform::WriteBehindFile::Create(entry.target, 0666, /*followLinks=*/false);
    if (!out) return GiveUp("cannot create " + entry.target.string() + ": " + out.Error().message());
    // The follower's waits for the disk cost the download nothing, and the
    // flush after the download then holds up the update for the last
    // stretch only.
    out.FlushEvery(kFlushEvery);
    const LocalHeader& header = entry.header;
    EntryDataReader data([&archive](std::uint64_t offset, void* buffer,
                                    std::size_t length) { return archive.ReadAt(offset, buffer, length); },
                         entry.DataOffset(), header.packedSize, header.method == kMethodDeflated);
    if (!data.Ready()) return GiveUp("no inflate state");
    const std::uint64_t declared = header.unpackedSize;
    std::uint64_t written = 0;
    std::uint32_t crc = 0;
    std::vector<std::uint8_t> piece(kPiece);
    for (;;) {
        std::optional<std::size_t> length = data.Read(piece.data(), piece.size());
        if (!length) return GiveUp("the data of " + entry.storedName + " cannot be read or inflated");
        if (*length == 0) break;
        if (*length > declared - written) return GiveUp(entry.storedName + " holds more than its declared size");
        crc = libdeflate_crc32(crc, piece.data(), *length);
        if (!out.Append(piece.data(), *length)) return GiveUp("cannot write: " + out.Error().message());
        written += *length;
    }
    if (written != declared) return GiveUp(entry.storedName + " holds less than its declared size");
    if (crc != header.crc32) return GiveUp(entry.storedName + " does not match its CRC-32");
    if (!out.FinishDurably()) return GiveUp("cannot write: " + out.Error().message());
    return true;
}

void ZipFollower::DeleteWritten() {
    TRACE_FUNCTION();
    for (const FollowedEntry& entry : entries_) platform::ClearReadOnlyAndDelete(entry.target);
    entries_.clear();
}

}  // namespace launcher
