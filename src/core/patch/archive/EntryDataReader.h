#pragma once
// Streams the unpacked bytes of one entry: stored data is copied, deflated
// data goes through zlib's raw inflate. The packed bytes are read from the
// file in bounded pieces; nothing is held whole.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace launcher {

class ArchiveFile;

class EntryDataReader {
public:
    // `deflated` false means stored. The inflate state is released with the object.
    EntryDataReader(const ArchiveFile& file, std::uint64_t dataOffset, std::uint64_t packedSize, bool deflated);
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

    const ArchiveFile& file_;
    std::uint64_t nextOffset_;
    std::uint64_t packedLeft_;
    bool deflated_;
    bool ready_ = true;
    bool finished_ = false;
    z_stream stream_{};
    std::vector<std::uint8_t> input_;
};

}  // namespace launcher
