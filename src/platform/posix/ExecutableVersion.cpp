/*
 * Reads a four-part version out of an executable without running it, from a Windows version
 * resource or from our ELF note. ReadExecutableVersion opens the path with FileReader, chooses the
 * format by the first bytes and hands the reader to PeImage or to the ELF functions. File contents
 * come through FileReader::Bytes, which checks each range against the size taken at opening. A
 * range or structure that makes no sense throws MalformedFile, which ends the whole search; the
 * caller then gets a default FileVersion, the same as for an unknown format or a file without a
 * version.
 */
#include "platform/ExecutableVersion.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/VersionNote.h"

namespace launcher::platform {
namespace {

// ELF headers are read straight into <elf.h> structures.
static_assert(std::endian::native == std::endian::little, "the ELF reader assumes a little-endian host");

// Thrown inside this file when a structure points outside the file or makes no
// sense; ReadExecutableVersion turns it into version 0.
struct MalformedFile {};

std::uint16_t LittleEndian16(std::string_view bytes, std::size_t at) {
    // Compared by subtraction, since at + 2 could wrap for a huge offset and pass the test.
    if (at > bytes.size() || bytes.size() - at < 2) throw MalformedFile{};
    // Plain char may be signed, so without the casts a byte of 0x80 or more would spread ones over
    // the upper bits. The bytes bd 04 give 0x04bd.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1])
                                                                                  << 8);
}

std::uint32_t LittleEndian32(std::string_view bytes, std::size_t at) {
    // The upper half is widened before the shift, because a 16-bit value promotes to int and one
    // from 0x8000 up would shift into its sign bit. The bytes 50 45 00 00 give 0x00004550.
    return LittleEndian16(bytes, at) | static_cast<std::uint32_t>(LittleEndian16(bytes, at + 2)) << 16;
}

// Bounds-checked reads at file offsets. Game executables can be large, so the
// file is never read whole, only the few structures on the way to the version.
class FileReader {
public:
    explicit FileReader(const std::filesystem::path& path) {
        // O_NONBLOCK: a FIFO at the path must not hang the version check.
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info {};
        // Type and size are taken from the open descriptor, so they describe the very file that is
        // read later. For anything but a regular file regular_ stays false and size_ stays 0.
        if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) {
            size_ = static_cast<std::uint64_t>(info.st_size);
            regular_ = true;
        }
    }
    ~FileReader() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    bool IsReadable() const { return regular_; }

    // Gives exactly `length` bytes or throws; callers never have to deal with a short result.
    std::string Bytes(std::uint64_t offset, std::uint64_t length) const {
        // Neither comparison can wrap. In a file of 100 bytes, offset 96 with length 8 fails
        // because only 4 remain. The check also comes before the allocation, so a damaged length
        // cannot ask for more memory than the file's size.
        if (offset > size_ || length > size_ - offset) throw MalformedFile{};
        std::string out(length, '\0');
        std::size_t done = 0;
        while (done < out.size()) {
            ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            // A read of 0 bytes means the file has shrunk since its size was taken; without this
            // the loop would not end.
            if (got <= 0) throw MalformedFile{};
            done += static_cast<std::size_t>(got);
        }
        return out;
    }

    std::uint16_t U16(std::uint64_t offset) const { return LittleEndian16(Bytes(offset, 2), 0); }
    std::uint32_t U32(std::uint64_t offset) const { return LittleEndian32(Bytes(offset, 4), 0); }

    template <class T>
    T Struct(std::uint64_t offset) const {
        // The bytes are copied into a real T instead of being viewed through a cast pointer, which
        // could be misaligned. That is sound only for types that are plain bytes.
        static_assert(std::is_trivially_copyable_v<T>);
        std::string bytes = Bytes(offset, sizeof(T));
        T value;
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(&value));
        return value;
    }

    // A file shorter than the magic is simply no match; the size test keeps Bytes from throwing.
    bool StartsWith(std::string_view magic) const { return size_ >= magic.size() && Bytes(0, magic.size()) == magic; }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    bool regular_ = false;
};

// Each word holds two parts, the upper half first: 0x00010002 and 0x00030004 become 1.2.3.4. The
// narrowing casts drop the upper half.
FileVersion FromWords(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
    FileVersion version;
    version.parts = {static_cast<std::uint16_t>(mostSignificant >> 16), static_cast<std::uint16_t>(mostSignificant),
                     static_cast<std::uint16_t>(leastSignificant >> 16), static_cast<std::uint16_t>(leastSignificant)};
    return version;
}

// --- Windows PE / PE32+: the fixed part of the version resource ------------

constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::uint16_t kPe32Magic = 0x10b;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
// Position of the resource table among the optional header's data directories, counted from 0.
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kVersionResourceType = 16;  // RT_VERSION
// Set in an entry's target when it leads to another directory, clear when it leads to a data
// entry.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000;
constexpr std::uint32_t kFixedFileInfoSignature = 0xfeef04bd;

// What is needed of a section header to turn an address in the loaded image (RVA) into a file
// offset.
struct PeSection {
    std::uint32_t virtualAddress;
    std::uint32_t mappedSize;  // the part of the section that the file backs
    std::uint32_t rawOffset;
};

// Finds the version resource of a PE file. The constructor reads the headers first, because each
// later lookup needs sections_ and resourceRva_. The image holds only a reference to the reader,
// which must outlive it.
class PeImage {
public:
    explicit PeImage(const FileReader& file) : file_(file) { ReadHeaders(); }

    // The resource tree has three levels: type, name, language. The type is looked up by its id;
    // of the names and languages the first is taken, whatever it is. A missing level gives a
    // default version.
    FileVersion ReadVersion() const {
        if (resourceRva_ == 0) return {};
        std::optional<std::uint32_t> type = SubdirectoryOf(0, kVersionResourceType);
        if (!type) return {};
        std::optional<std::uint32_t> name = SubdirectoryOf(*type, std::nullopt);
        if (!name) return {};
        std::optional<std::uint32_t> language = EntryTarget(*name, std::nullopt);
        // The third level must end in a data entry; a further subdirectory here is not a shape
        // this reader follows.
        if (!language || (*language & kSubdirectoryFlag) != 0) return {};
        // The entry's offset counts from the start of the resources, but the data address stored
        // in it is an RVA of the image, so ReadFixedFileInfo must not add resourceRva_ again. The
        // sum is made in 64 bits so that it cannot wrap.
        const std::uint64_t dataEntry = FileOffset(std::uint64_t{resourceRva_} + *language, 8);
        return ReadFixedFileInfo(file_.U32(dataEntry), file_.U32(dataEntry + 4));
    }

private:
    void ReadHeaders() {
        // The DOS header keeps the offset of the PE signature at 0x3c.
        const std::uint32_t peHeader = file_.U32(0x3c);
        if (file_.U32(peHeader) != kPeSignature) throw MalformedFile{};
        const std::uint64_t coffHeader = std::uint64_t{peHeader} + 4;
        const std::uint16_t sectionCount = file_.U16(coffHeader + 2);
        const std::uint16_t optionalHeaderSize = file_.U16(coffHeader + 16);
        // The COFF header after the 4-byte signature is 20 bytes long, and the optional header
        // follows it directly.
        const std::uint64_t optionalHeader = coffHeader + 20;

        std::uint32_t directoryCountAt = 0;
        // PE32+ widens the stack and heap sizes to 64 bits, which moves the directory count 16
        // bytes further on.
        switch (file_.U16(optionalHeader)) {
        case kPe32Magic: directoryCountAt = 92; break;
        case kPe32PlusMagic: directoryCountAt = 108; break;
        default: throw MalformedFile{};
        }
        const std::uint32_t directoriesAt = directoryCountAt + 4;
        // For PE32+ this is 108 + 4 + 8 * 2 = 128, so the optional header must have at least 136
        // bytes to hold the entry.
        const std::uint32_t resourceDirectoryAt = directoriesAt + 8 * kResourceDirectoryIndex;
        // Both the declared count and the header's size must cover the entry; otherwise these
        // bytes belong to something else. resourceRva_ then stays 0, which ReadVersion takes as no
        // resources.
        if (file_.U32(optionalHeader + directoryCountAt) > kResourceDirectoryIndex &&
            resourceDirectoryAt + 8 <= optionalHeaderSize) {
            resourceRva_ = file_.U32(optionalHeader + resourceDirectoryAt);
        }

        // The declared size places the section table, not the size usual for the format. Each of
        // its entries has 40 bytes.
        const std::uint64_t sectionTable = optionalHeader + optionalHeaderSize;
        const std::string table = file_.Bytes(sectionTable, std::uint64_t{sectionCount} * 40);
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::size_t at = i * 40;
            const std::uint32_t virtualSize = LittleEndian32(table, at + 8);
            const std::uint32_t rawSize = LittleEndian32(table, at + 16);
            // The raw size is padded for alignment, and the virtual size may include zeros that
            // the file does not store, so the smaller one counts: 0x1234 and 0x1400 give 0x1234,
            // 0x3000 and 0x200 give 0x200. A virtual size of 0 leaves the raw size to decide.
            sections_.push_back({LittleEndian32(table, at + 12),
                                 virtualSize != 0 ? std::min(virtualSize, rawSize) : rawSize,
                                 LittleEndian32(table, at + 20)});
        }
    }

    // The file offset of `length` bytes at `rva`; they must lie in one section.
    std::uint64_t FileOffset(std::uint64_t rva, std::uint64_t length) const {
        // An RVA of 0x5010 in a section at 0x5000 with raw offset 0x2400 gives 0x2410.
        for (const PeSection& section : sections_) {
            if (rva < section.virtualAddress) continue;
            const std::uint64_t inSection = rva - section.virtualAddress;
            if (inSection >= section.mappedSize) continue;
            // A range that begins in the backed part but runs past it has no whole copy in the
            // file.
            if (length > section.mappedSize - inSection) throw MalformedFile{};
            return section.rawOffset + inSection;
        }
        throw MalformedFile{};
    }

    // The raw target of an entry of the resource directory at `directory`
    // (offset from the resource section's start): the entry with id `id`, or
    // the first entry, named or numbered, when no id is asked for.
    std::optional<std::uint32_t> EntryTarget(std::uint32_t directory, std::optional<std::uint32_t> id) const {
        const std::uint64_t header = FileOffset(std::uint64_t{resourceRva_} + directory, 16);
        // The 16-byte directory header ends with two counts, named entries and then numbered ones.
        // Both have 16 bits, so total * 8 fits easily in 32.
        const std::uint32_t namedCount = file_.U16(header + 12);
        const std::uint32_t total = namedCount + file_.U16(header + 14);
        const std::string entries =
            file_.Bytes(FileOffset(std::uint64_t{resourceRva_} + directory + 16, std::uint64_t{total} * 8), total * 8);
        if (!id) {
            if (total == 0) return std::nullopt;
            // An entry has 8 bytes: the name or id, then the target at offset 4.
            return LittleEndian32(entries, 4);
        }
        // Named entries come first; an id is only among the numbered ones.
        for (std::uint32_t i = namedCount; i < total; ++i) {
            if (LittleEndian32(entries, i * 8) == *id) return LittleEndian32(entries, i * 8 + 4);
        }
        return std::nullopt;
    }

    std::optional<std::uint32_t> SubdirectoryOf(std::uint32_t directory, std::optional<std::uint32_t> id) const {
        std::optional<std::uint32_t> target = EntryTarget(directory, id);
        if (!target || (*target & kSubdirectoryFlag) == 0) return std::nullopt;
        // Without the flag the target is an offset that EntryTarget accepts: 0x80000018 becomes
        // 0x18.
        return *target & ~kSubdirectoryFlag;
    }

    // VS_VERSIONINFO: wLength, wValueLength, wType, the UTF-16 key
    // "VS_VERSION_INFO" with its NUL, padding to 4 bytes, VS_FIXEDFILEINFO.
    FileVersion ReadFixedFileInfo(std::uint32_t dataRva, std::uint32_t dataSize) const {
        constexpr std::u16string_view kKey = u"VS_VERSION_INFO";
        constexpr std::size_t kKeyAt = 6;
        // 6 bytes of lengths and type plus 16 UTF-16 units (15 letters and the NUL) end at 38,
        // which is padded to 40.
        constexpr std::size_t kFixedInfoAt = 40;
        constexpr std::size_t kFixedInfoSize = 52;
        constexpr std::size_t kNeeded = kFixedInfoAt + kFixedInfoSize;
        if (dataSize < kNeeded) return {};
        const std::string block = file_.Bytes(FileOffset(dataRva, kNeeded), kNeeded);
        // The block's own lengths must cover the fixed part too, not just the size in the data
        // entry.
        if (LittleEndian16(block, 0) < kNeeded || LittleEndian16(block, 2) < kFixedInfoSize) return {};
        // Runs one step past the key so that the NUL is compared as well; a longer key with the
        // same beginning does not match.
        for (std::size_t i = 0; i <= kKey.size(); ++i) {
            const char16_t expected = i < kKey.size() ? kKey[i] : u'\0';
            if (LittleEndian16(block, kKeyAt + 2 * i) != expected) return {};
        }
        if (LittleEndian32(block, kFixedInfoAt) != kFixedFileInfoSignature) return {};
        // The file version follows the signature and the structure's version, upper word first.
        return FromWords(LittleEndian32(block, kFixedInfoAt + 8), LittleEndian32(block, kFixedInfoAt + 12));
    }

    const FileReader& file_;
    std::vector<PeSection> sections_;
    std::uint32_t resourceRva_ = 0;
};

// --- ELF: our own version note -----------------------------------------------

// A note block larger than this is not ours; it is skipped unread.
constexpr std::uint64_t kMaxNoteBlock = 1 << 20;

std::optional<VersionParts> NotesAt(const FileReader& file, std::uint64_t offset, std::uint64_t size,
                                    std::uint64_t alignment) {
    if (size == 0 || size > kMaxNoteBlock) return std::nullopt;
    // Any alignment but 8 is read as 4, so headers that state 0 or 1 still work.
    return FindVersionNote(file.Bytes(offset, size), alignment == 8 ? 8 : 4);
}

// The 32-bit and 64-bit structures share field names but not layout, hence the template. An entry
// or note outside the file throws past both loops, so the program headers are tried only when the
// section pass ends without a match.
template <class Header, class SectionHeader, class ProgramHeader>
std::optional<VersionParts> FindElfVersionNote(const FileReader& file) {
    const auto header = file.Struct<Header>(0);
    // The section table names the note exactly; the program headers are the
    // fall-back for files stripped of their section table.
    if (header.e_shoff != 0 && header.e_shentsize >= sizeof(SectionHeader)) {
        for (std::uint64_t i = 0; i < header.e_shnum; ++i) {
            // Steps by the entry size the file declares, which may exceed our structure. The
            // 64-bit index keeps the sum from wrapping in 32-bit files too.
            const auto section = file.Struct<SectionHeader>(header.e_shoff + i * header.e_shentsize);
            if (section.sh_type != SHT_NOTE) continue;
            // A file may hold several note sections, such as one for a build ID, so a block
            // without our note does not end the search.
            if (auto parts = NotesAt(file, section.sh_offset, section.sh_size, section.sh_addralign)) return parts;
        }
    }
    if (header.e_phoff != 0 && header.e_phentsize >= sizeof(ProgramHeader)) {
        for (std::uint64_t i = 0; i < header.e_phnum; ++i) {
            const auto segment = file.Struct<ProgramHeader>(header.e_phoff + i * header.e_phentsize);
            if (segment.p_type != PT_NOTE) continue;
            if (auto parts = NotesAt(file, segment.p_offset, segment.p_filesz, segment.p_align)) return parts;
        }
    }
    return std::nullopt;
}

FileVersion ReadElfVersion(const FileReader& file) {
    const std::string ident = file.Bytes(0, EI_NIDENT);
    // The headers are copied into structures without swapping bytes, so big-endian files are
    // turned away here.
    if (ident[EI_DATA] != ELFDATA2LSB) return {};
    std::optional<VersionParts> parts;
    if (ident[EI_CLASS] == ELFCLASS64) parts = FindElfVersionNote<Elf64_Ehdr, Elf64_Shdr, Elf64_Phdr>(file);
    // Any other class leaves `parts` empty and yields the default version.
    if (ident[EI_CLASS] == ELFCLASS32) parts = FindElfVersionNote<Elf32_Ehdr, Elf32_Shdr, Elf32_Phdr>(file);
    FileVersion version;
    if (parts) version.parts = *parts;
    return version;
}

}  // namespace

FileVersion ReadExecutableVersion(const std::filesystem::path& path) {
    try {
        FileReader file(path);
        if (!file.IsReadable()) return {};
        // A DOS program also begins with "MZ"; it fails on the PE signature and ends in the catch
        // below.
        if (file.StartsWith("MZ")) return PeImage(file).ReadVersion();
        if (file.StartsWith(ELFMAG)) return ReadElfVersion(file);
    } catch (const MalformedFile&) {}
    return {};
}

}  // namespace launcher::platform
