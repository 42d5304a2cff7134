#pragma once
// Streams the unpacked bytes of one entry: stored data is copied, deflated
// data goes through zlib's raw inflate. The packed bytes are read from the
// file in bounded pieces; nothing is held whole.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace launcher {

class ArchiveFile;

class EntryDataReader {
public:
    // Exactly `length` packed bytes at `offset`, or false.
    using PackedSource = std::function<bool(std::uint64_t offset, void* buffer, std::size_t length)>;

    // `deflated` false means stored. The inflate state is released with the object.
    EntryDataReader(const ArchiveFile& file, std::uint64_t dataOffset, std::uint64_t packedSize, bool deflated);
    EntryDataReader(PackedSource source, std::uint64_t dataOffset, std::uint64_t packedSize, bool deflated);
    ~EntryDataReader();
    EntryDataReader(const EntryDataReader&) = delete;
    EntryDataReader& operator=(const EntryDataReader&) = delete;

    // False when the inflate state could not be made.
    bool Ready() const { return ready_; }
    // Up to `capacity` unpacked bytes into `out`; 0 at the end of the entry,
    // nullopt on a read error or damaged deflate data.
    std::optional<std::size_t> Read(std::uint8_t* out, std::size_t capacity);

private:
    std::optional<std::size_t> ReadStored(std::uint8_t* out, std::size_t capacity);
    std::optional<std::size_t> ReadDeflated(std::uint8_t* out, std::size_t capacity);
    bool RefillInput();

    PackedSource source_;
    std::uint64_t nextOffset_;
    std::uint64_t packedLeft_;
    bool deflated_;
    bool ready_ = true;
    bool finished_ = false;
    z_stream stream_{};
    std::vector<std::uint8_t> input_;
};

}  // namespace launcher
