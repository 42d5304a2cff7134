#pragma once
// Our own ELF executables carry their four-part file version in an ELF note,
// so that the version check reads it from the file just as it reads a Windows
// executable's version resource. A target gets the note through
//   launcher_embed_version_note(<target> <major> <minor> <revision> <tag>)
// from cmake/VersionNote.cmake, which compiles LAUNCHER_EMIT_VERSION_NOTE into
// the executable itself (a note in a static library would not be linked in).
//
// The note: owner "Ostrand", type kVersionNoteType, description = the four
// parts as little-endian 16-bit values, in a SHT_NOTE section named
// ".note.ostrand.version" that the linker also maps into a PT_NOTE segment.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#define LAUNCHER_VERSION_NOTE_SECTION ".note.ostrand.version"

namespace launcher::platform {

inline constexpr char kVersionNoteOwner[] = "Ostrand";         // 8 bytes with its NUL
inline constexpr std::uint32_t kVersionNoteType = 0x4f560001;  // "OV", layout 1

// The note exactly as it lies in the section (all fields 4-byte aligned, no
// padding needed: the owner takes 8 bytes, the description 8).
struct VersionNoteRecord {
    std::uint32_t ownerSize;
    std::uint32_t descriptionSize;
    std::uint32_t type;
    char owner[sizeof(kVersionNoteOwner)];
    std::uint16_t parts[4];
};
static_assert(sizeof(VersionNoteRecord) == 28);

using VersionParts = std::array<std::uint16_t, 4>;

// Searches a block of little-endian ELF notes (the contents of one SHT_NOTE
// section or PT_NOTE segment, entries padded to `alignment`, 4 or 8) for our
// version note. Malformed blocks give nullopt.
std::optional<VersionParts> FindVersionNote(std::string_view notes, std::size_t alignment);

}  // namespace launcher::platform

// Defines the note in the translation unit that expands it. The parts must be
// integer constants 0..65535.
#define LAUNCHER_EMIT_VERSION_NOTE(major, minor, revision, tag)                                                \
    static_assert((major) >= 0 && (major) <= 0xffff && (minor) >= 0 && (minor) <= 0xffff && (revision) >= 0 && \
                      (revision) <= 0xffff && (tag) >= 0 && (tag) <= 0xffff,                                   \
                  "version parts must fit in 16 bits");                                                        \
    extern const ::launcher::platform::VersionNoteRecord launcher_embedded_version_note;                       \
    [[gnu::section(LAUNCHER_VERSION_NOTE_SECTION), gnu::used,                                                  \
      gnu::aligned(4)]] const ::launcher::platform::VersionNoteRecord launcher_embedded_version_note = {       \
        sizeof(::launcher::platform::kVersionNoteOwner),                                                       \
        8,                                                                                                     \
        ::launcher::platform::kVersionNoteType,                                                                \
        "Ostrand",                                                                                             \
        {(major), (minor), (revision), (tag)}}
