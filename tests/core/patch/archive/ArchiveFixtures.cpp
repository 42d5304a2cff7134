/*
 * Builds the archives the zip tests run on, and finds and edits the fields inside them. RunZip and
 * MakeLibzipArchive write a sound archive to disk. A test then loads its bytes, gets the record
 * offsets from ReadLayout and changes fields with PutU16 and PutU32, all in the little-endian
 * order that zip uses. NoiseBytes supplies repeatable filler, and ListFiles shows what an
 * extraction left behind.
 */
#include "ArchiveFixtures.h"

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace launcher::testing {

// The arguments reach the shell unquoted so that it splits them into words. Paths in them are
// relative to the folder, since the command changes into it first.
bool RunZip(const fs::path& folder, const std::string& arguments) {
    std::string command = "cd '" + folder.string() + "' && zip -q " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool MakeLibzipArchive(const fs::path& archive, const std::vector<LibzipEntry>& entries) {
    int error = 0;
    zip_t* handle = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (handle == nullptr) return false;
    for (const LibzipEntry& entry : entries) {
        zip_source_t* source = zip_source_buffer(handle, entry.data.data(), entry.data.size(), 0);
        // On success the archive takes over the source; on failure it still belongs to the caller,
        // hence the free below. Discarding then drops the handle without writing anything.
        zip_int64_t index = source ? zip_file_add(handle, entry.name.c_str(), source, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
            if (source) zip_source_free(source);
            zip_discard(handle);
            return false;
        }
        zip_set_file_compression(handle, static_cast<zip_uint64_t>(index),
                                 entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }
    // The buffers are read at close, while `entries` is still alive.
    if (zip_close(handle) != 0) {
        // A failed close leaves the handle open, so it has to be released here.
        zip_discard(handle);
        return false;
    }
    return true;
}

std::uint16_t GetU16(const std::string& bytes, std::uint64_t at) {
    // The casts to an unsigned byte stop a char of 0x80 or more from being sign-extended over the
    // other half. Bytes 34 12 (hex) read as 0x1234.
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes.at(at)) |
                                      (static_cast<std::uint8_t>(bytes.at(at + 1)) << 8));
}

std::uint32_t GetU32(const std::string& bytes, std::uint64_t at) {
    // The high half is widened before the shift; as a promoted int, a value of 0x8000 or more
    // would overflow.
    return GetU16(bytes, at) | (std::uint32_t{GetU16(bytes, at + 2)} << 16);
}

void PutU16(std::string& bytes, std::uint64_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<char>(value & 0xFF);
    bytes.at(at + 1) = static_cast<char>(value >> 8);
}

void PutU32(std::string& bytes, std::uint64_t at, std::uint32_t value) {
    PutU16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    PutU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

ZipLayout ReadLayout(const std::string& bytes) {
    ZipLayout layout;
    // The end record is 22 bytes long when the archive has no comment, so it starts that far from
    // the end.
    layout.endRecord = bytes.size() - 22;
    std::uint16_t count = GetU16(bytes, layout.endRecord + 10);
    std::uint64_t at = GetU32(bytes, layout.endRecord + 16);
    for (std::uint16_t i = 0; i < count; ++i) {
        layout.centralHeaders.push_back(at);
        std::uint64_t local = GetU32(bytes, at + 42);
        layout.localHeaders.push_back(local);
        // Data follows the local header's 30 fixed bytes, its name and its extra field. The
        // lengths come from the local header, as its extra field may differ from the directory's.
        layout.dataStarts.push_back(local + 30 + GetU16(bytes, local + 26) + GetU16(bytes, local + 28));
        at += 46 + GetU16(bytes, at + 28) + GetU16(bytes, at + 30) + GetU16(bytes, at + 32);
    }
    return layout;
}

std::string NoiseBytes(std::size_t length, std::uint32_t seed) {
    std::string out(length, '\0');
    // The added 1 gives seed 0 a non-zero state; from zero the shifts and xors would yield zeros
    // for ever.
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

std::vector<std::string> ListFiles(const fs::path& root) {
    std::vector<std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) files.push_back(fs::relative(item.path(), root).generic_string());
    }
    // Directory iteration has no fixed order, so sorting is what lets tests compare whole lists.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace launcher::testing
