// Arbitrary bytes as an executable on disk, read for its version as the
// launcher reads the updater and the game client: nothing may crash, hang
// or read outside the file. The same bytes as a block of ELF notes: a
// version note found there stays found when more bytes follow the block.

#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "platform/ExecutableVersion.h"
#include "platform/VersionNote.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace launcher;
    static const fuzz::ScratchFolder folder("executable-version-fuzz");
    const std::string_view bytes = fuzz::AsText(data, size);
    static_cast<void>(platform::ReadExecutableVersion(folder.Write("client", bytes)));
    for (std::size_t alignment : {4, 8}) {
        std::optional<platform::VersionParts> parts = platform::FindVersionNote(bytes, alignment);
        if (parts) {
            std::string longer(bytes);
            longer.append(64, '\xff');
            fuzz::Check(platform::FindVersionNote(longer, alignment) == parts, "bytes after a note changed it");
        }
    }
    return 0;
}
