/*
 * Hands out an entry's unpacked bytes piece by piece, pulling the packed ones through a source
 * callback. Both constructors end in the one that takes the callback; Read then goes either to a
 * plain copy or to zlib's inflate. The two paths share nextOffset_ and packedLeft_, which move
 * together and only after a successful source call, so packedLeft_ bounds what is asked of the
 * source.
 */
#include "core/patch/archive/EntryDataReader.h"

#include <algorithm>

#include "core/patch/archive/ArchiveFile.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr std::size_t kInputPiece = 64 * 1024;
// A negative value tells zlib that the data is raw deflate, without a zlib header or checksum; 15
// allows the largest window, 32 KiB.
constexpr int kRawDeflateWindowBits = -15;

}  // namespace

// The lambda holds `file` by reference, so the ArchiveFile must outlive this reader.
EntryDataReader::EntryDataReader(const ArchiveFile& file, std::uint64_t dataOffset, std::uint64_t packedSize,
                                 bool deflated)
    : EntryDataReader([&file](std::uint64_t offset, void* buffer,
                              std::size_t length) { return file.ReadAt(offset, buffer, length); },
                      dataOffset, packedSize, deflated) {}

EntryDataReader::EntryDataReader(PackedSource source, std::uint64_t dataOffset, std::uint64_t packedSize, bool deflated)
    : source_(std::move(source)), nextOffset_(dataOffset), packedLeft_(packedSize), deflated_(deflated) {
    TRACE_FUNCTION();
    if (deflated_) {
        ready_ = inflateInit2(&stream_, kRawDeflateWindowBits) == Z_OK;
        if (ready_) input_.resize(kInputPiece);
    }
}

EntryDataReader::~EntryDataReader() {
    TRACE_FUNCTION();
    // Only a stream whose inflateInit2 succeeded has state to release.
    if (deflated_ && ready_) inflateEnd(&stream_);
}

std::optional<std::size_t> EntryDataReader::Read(std::uint8_t* out, std::size_t capacity) {
    TRACE_FUNCTION();
    if (!ready_) return std::nullopt;
    return deflated_ ? ReadDeflated(out, capacity) : ReadStored(out, capacity);
}

std::optional<std::size_t> EntryDataReader::ReadStored(std::uint8_t* out, std::size_t capacity) {
    TRACE_FUNCTION();
    auto length = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, packedLeft_));
    if (length == 0) return 0;
    if (!source_(nextOffset_, out, length)) return std::nullopt;
    nextOffset_ += length;
    packedLeft_ -= length;
    return length;
}

bool EntryDataReader::RefillInput() {
    TRACE_FUNCTION();
    auto length = static_cast<std::size_t>(std::min<std::uint64_t>(input_.size(), packedLeft_));
    if (!source_(nextOffset_, input_.data(), length)) return false;
    nextOffset_ += length;
    packedLeft_ -= length;
    stream_.next_in = input_.data();
    stream_.avail_in = static_cast<uInt>(length);
    return true;
}

std::optional<std::size_t> EntryDataReader::ReadDeflated(std::uint8_t* out, std::size_t capacity) {
    TRACE_FUNCTION();
    std::size_t produced = 0;
    while (produced < capacity && !finished_) {
        // New input is fetched only when zlib has used up the last piece, as a refill overwrites
        // the buffer next_in points into. With nothing left to fetch, inflate still runs, since it
        // may hold output not yet delivered.
        if (stream_.avail_in == 0 && packedLeft_ > 0 && !RefillInput()) return std::nullopt;
        // uInt can be narrower than size_t; the cap of 1 GiB keeps the cast exact, and the loop
        // covers the rest.
        const auto room = static_cast<uInt>(std::min<std::size_t>(capacity - produced, 1u << 30));
        stream_.next_out = out + produced;
        stream_.avail_out = room;
        const int status = inflate(&stream_, Z_NO_FLUSH);
        const std::size_t made = room - stream_.avail_out;
        produced += made;
        if (status == Z_STREAM_END) {
            finished_ = true;
        } else if (status == Z_BUF_ERROR && made == 0) {
            // No progress is possible: the packed data ended before the stream did.
            return std::nullopt;
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            return std::nullopt;
        }
    }
    return produced;
}

}  // namespace launcher
