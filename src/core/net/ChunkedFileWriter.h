#pragma once
// Cuts a download into chunks of a fixed size, writes each whole chunk to the
// destination and reports it to the progress callback. The destination is
// created (or truncated) only when the first chunk is complete, so an answer
// that fails before then leaves an existing file as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/net/OutputFile.h"
#include "core/status/Progress.h"

namespace launcher {

class ChunkedFileWriter {
public:
    ChunkedFileWriter(std::filesystem::path path, std::uint32_t chunkSize, const ProgressCallback& progress);

    // False once the callback asked to stop; the bytes after the last whole
    // chunk written are then dropped.
    bool Append(std::string_view data);
    // Writes the last, shorter chunk, creates the file if no byte came, and
    // closes it. After a stop it only closes.
    void Finish();

private:
    bool WriteChunk(std::string_view chunk);

    std::filesystem::path path_;
    std::uint32_t chunkSize_;
    const ProgressCallback& progress_;
    std::optional<OutputFile> file_;
    std::string pending_;
    bool stopped_ = false;
};

}  // namespace launcher
