#pragma once
// A file as an HTTP response, streamed from disk: byte ranges (what web seeds
// ask for) come straight from the file, however large it is, and the file
// stays open for the response even if the publisher replaces it meanwhile.

#include <httplib.h>

#include <filesystem>
#include <string>

namespace launcher::server {

// 200 with the whole file, 206 with the ranges asked for, or 416 when a range
// does not lie within the file (a range running past the end is refused, not
// cut short). Returns false, leaving `response` alone, when the file cannot
// be opened.
bool RespondWithFile(const std::filesystem::path& file, const httplib::Request& request, httplib::Response& response,
                     const std::string& contentType);

}  // namespace launcher::server
