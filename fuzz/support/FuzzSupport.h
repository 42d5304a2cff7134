#pragma once
// What the parser fuzzers share: a check that stops the run with a reason,
// a scratch folder per process, and the check that the XML limits hold for
// the reader the settings and the release are parsed with.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace launcher::fuzz {

// Aborts with `what` on standard error, so libFuzzer keeps the input.
void Check(bool condition, const char* what);

std::string_view AsText(const std::uint8_t* data, std::size_t size);

// A folder of the process's own (in /dev/shm where there is one, else in the
// temporary folder), emptied when made and removed with the object.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    // Writes `bytes` to `name` below the folder, making its folders.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// The limit scan runs before the recursive XML reader so that no file can
// nest deep enough to overflow the stack. Whatever the scan lets pass at a
// small depth limit must not come out of the reader nested deeper.
void CheckXmlLimitsHold(std::string_view text);

}  // namespace launcher::fuzz
