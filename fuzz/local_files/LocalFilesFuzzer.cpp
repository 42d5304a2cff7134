// Arbitrary bytes as the small files the launcher keeps in the program
// folder, damaged or written by someone else: ReleaseSequences.txt,
// TrustedKeys.txt and the marker beside the unpacked resources. The
// sequences and keys read must write and read back the same, a key both
// named a successor and revoked is never active, and the marker must ask for
// fresh resources unless it names the resources pack as it is.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/release/ReleaseSequences.h"
#include "core/release/TrustedKeys.h"
#include "core/update/ResourceFolder.h"

namespace {

using namespace launcher;
using fuzz::Check;

void CheckSequences(const fuzz::ScratchFolder& folder, std::string_view bytes) {
    const ReleaseSequences read = LoadReleaseSequences(folder.Write("ReleaseSequences.txt", bytes));
    Check(SaveReleaseSequences(folder / "written.txt", read), "the sequences cannot be written");
    ReleaseSequences kept = read;
    // A line break inside an id would split the line; such ids are not written.
    std::erase_if(kept, [](const auto& entry) { return entry.first.find('\r') != std::string::npos; });
    Check(LoadReleaseSequences(folder / "written.txt") == kept, "the sequences read back other");
}

void CheckKeys(const fuzz::ScratchFolder& folder, std::string_view bytes) {
    const KeyRecord read = LoadKeyRecord(folder.Write("TrustedKeys.txt", bytes));
    Check(SaveKeyRecord(folder / "keys-written.txt", read), "the keys cannot be written");
    Check(LoadKeyRecord(folder / "keys-written.txt") == read, "the keys read back other");
    for (const std::string& key : ActiveKeys({}, read)) Check(!read.revoked.count(key), "a revoked key is active");
}

void CheckMarker(const fuzz::ScratchFolder& folder, std::string_view bytes) {
    static const std::string kIdentity = "4096 1A2B3C4D";  // what ResourcesPackIdentity writes
    const ResourceFolders folders = ResourceFoldersOf(folder.path(), "packs\\");
    std::filesystem::create_directories(folders.live);
    folder.Write(folders.marker.lexically_relative(folder.path()), bytes);
    if (ResourcesNeedRefresh(folders, kIdentity, false)) return;
    // Trusted: the marker is the identity and its line end, as the launcher writes it.
    Check(bytes.starts_with(kIdentity), "a marker naming another pack was trusted");
    Check(bytes.find_first_not_of("\r\n", kIdentity.size()) == std::string_view::npos,
          "a marker with more than the identity was trusted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::ScratchFolder folder("local-files-fuzz");
    const std::string_view bytes = fuzz::AsText(data, size);
    CheckSequences(folder, bytes);
    CheckKeys(folder, bytes);
    CheckMarker(folder, bytes);
    return 0;
}
