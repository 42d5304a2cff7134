#pragma once
// The destination of a download: one open file descriptor, closed on every
// path. Failures throw HttpError naming the file.

#include <filesystem>
#include <string_view>

namespace launcher {

class OutputFile {
public:
    // Creates the file or truncates an existing one.
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view data);
    // Closes now so that a failing close is reported.
    void Close();

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace launcher
