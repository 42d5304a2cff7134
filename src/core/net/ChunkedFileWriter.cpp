/*
 * Collects incoming data into chunks of equal size, writing and reporting each one as it fills.
 * Append is called for each piece received, then Finish once.
 */
#include "core/net/ChunkedFileWriter.h"

#include <algorithm>
#include <utility>

#include "core/trace/CallTrace.h"

namespace launcher {

// The callback is kept by reference and must outlive the writer. A chunk size of 0 would make
// Append loop forever, hence the 4096.
ChunkedFileWriter::ChunkedFileWriter(std::filesystem::path path, std::uint32_t chunkSize,
                                     const ProgressCallback& progress)
    : path_(std::move(path)), chunkSize_(chunkSize == 0 ? 4096 : chunkSize), progress_(progress) {
    TRACE_FUNCTION();
    pending_.reserve(chunkSize_);
}

bool ChunkedFileWriter::Append(std::string_view data) {
    TRACE_FUNCTION();
    while (!stopped_ && !data.empty()) {
        // With 4000 of 4096 bytes pending, a piece of 200 gives 96 to this chunk and 104 to the
        // next.
        std::size_t take = std::min<std::size_t>(data.size(), chunkSize_ - pending_.size());
        pending_.append(data.substr(0, take));
        data.remove_prefix(take);
        if (pending_.size() == chunkSize_) {
            stopped_ = !WriteChunk(pending_);
            pending_.clear();
        }
    }
    return !stopped_;
}

void ChunkedFileWriter::Finish() {
    TRACE_FUNCTION();
    if (!stopped_ && !pending_.empty()) WriteChunk(pending_);
    pending_.clear();
    // Only an empty body gets here without a file, since a stop follows a written chunk.
    if (!file_) file_.emplace(path_);
    file_->Close();
}

bool ChunkedFileWriter::WriteChunk(std::string_view chunk) {
    TRACE_FUNCTION();
    if (!file_) file_.emplace(path_);
    file_->Write(chunk);
    if (!progress_) return true;
    bool stop = false;
    progress_(static_cast<std::uint32_t>(chunk.size()), stop);
    return !stop;
}

}  // namespace launcher
