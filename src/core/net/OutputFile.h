#pragma once
// The destination of a download: one open file, closed on every path.
// Failures throw HttpError naming the file.

#include <filesystem>
#include <string_view>

#include "platform/File.h"

namespace launcher {

class OutputFile {
public:
    // Creates the file or truncates an existing one.
    explicit OutputFile(const std::filesystem::path& path);

    void Write(std::string_view data);
    // Closes now so that a failing close is reported.
    void Close();

private:
    std::filesystem::path path_;
    platform::File file_;
};

}  // namespace launcher
