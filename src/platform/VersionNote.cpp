/*
 * Searches a block of binary notes for the one that holds the version and returns its parts.
 * FindVersionNote steps from header to header by the padded sizes, and IsOurVersionNote picks the
 * match by owner, type and description size. The first match wins; a note that runs past the block
 * ends the search with nullopt.
 */
#include "platform/VersionNote.h"

namespace launcher::platform {
namespace {

std::uint32_t LittleEndian32(const char* bytes) {
    // Through plain char, which may be signed, bytes from 0x80 up would sign-extend over the
    // higher ones.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

std::uint16_t LittleEndian16(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

// Rounds up to a multiple: with alignment 4, 5 becomes (5 + 3) / 4 * 4 = 8, and 8 stays 8.
std::size_t PaddedTo(std::size_t size, std::size_t alignment) { return (size + alignment - 1) / alignment * alignment; }

bool IsOurVersionNote(std::string_view owner, std::uint32_t type, std::size_t descriptionSize) {
    return owner == std::string_view(kVersionNoteOwner, sizeof(kVersionNoteOwner)) && type == kVersionNoteType &&
           descriptionSize == sizeof(VersionParts);
}

}  // namespace

std::optional<VersionParts> FindVersionNote(std::string_view notes, std::size_t alignment) {
    // An alignment of 0 would otherwise divide by zero in PaddedTo.
    if (alignment != 4 && alignment != 8) alignment = 4;
    constexpr std::size_t kHeaderSize = 12;
    std::size_t position = 0;
    // The position never passes the end, so this unsigned subtraction cannot wrap.
    while (notes.size() - position >= kHeaderSize) {
        const char* header = notes.data() + position;
        // 64-bit arithmetic: sizes near 4 GiB must not wrap past the bounds check.
        const std::uint64_t ownerSize = LittleEndian32(header);
        const std::uint64_t descriptionSize = LittleEndian32(header + 4);
        const std::uint32_t type = LittleEndian32(header + 8);
        const std::uint64_t ownerStart = position + kHeaderSize;
        const std::uint64_t descriptionStart = ownerStart + PaddedTo(ownerSize, alignment);
        const std::uint64_t next = descriptionStart + PaddedTo(descriptionSize, alignment);
        // Tests the unpadded end, so the last note may lack its padding.
        if (descriptionStart + descriptionSize > notes.size()) return std::nullopt;

        std::string_view owner = notes.substr(ownerStart, ownerSize);
        if (IsOurVersionNote(owner, type, descriptionSize)) {
            VersionParts parts{};
            for (std::size_t i = 0; i < parts.size(); ++i) {
                parts[i] = LittleEndian16(notes.data() + descriptionStart + 2 * i);
            }
            return parts;
        }
        if (next >= notes.size()) return std::nullopt;
        position = next;
    }
    return std::nullopt;
}

}  // namespace launcher::platform
