#pragma once
// HTTP on libcurl: the settings download, the worker's downloads with progress
// and cancellation, response headers, and the short answers of the update
// server. Proxies come from the usual proxy environment variables; HTTPS
// verifies certificates; redirects are followed (a few at most, and never
// from https to plain http). A connection
// that cannot be made within the connect time-out, or a transfer that stalls
// (no byte for the stall time), fails.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/status/Progress.h"

namespace launcher {

// Any failure of CDownloadFile::download: connection, status other than 200,
// or the destination file.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The two guards of every request. Callers keep the defaults; tests shorten
// them to see a dead server fail within seconds.
struct HttpTimeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::seconds stall{60};  // no byte received for this long
};

struct HttpHeaders {
    std::uint32_t contentLength = 0;  // 0 when absent
    std::string contentType;          // each value as it follows "Name: " in the raw
    std::string lastModified;         // header text, a trailing "\r" included
    std::string acceptRanges;
    std::string eTag;
    std::string server;
    std::string xPoweredBy;
    std::string date;
};

// Parses the raw header block ("Name: value\r\n" lines) into the record. A
// name counts only at the start of a line; letter case is ignored, as HTTP
// wants (HTTP/2 sends lower-case names). A Content-Length that is not a
// number from 0 to 2^32-1 reads as 0, the unknown size.
HttpHeaders ParseHttpHeaders(const std::string& rawHeaders);

// Sends a GET and keeps the headers of the final answer (after redirects),
// whatever its status; the body is not read. 1 when the headers were read (the
// record filled from them), 0 when the request failed (the record untouched).
int GetHttpHeaders(const std::string& url, HttpHeaders& headers, const HttpTimeouts& timeouts = {});

class CDownloadFile {
public:
    // Fetches `url` into `path` in one go. Throws HttpError on any failure; with
    // a status other than 200 the body received stays in the file. A body
    // longer than `maxBytes` ends the transfer and is an error too.
    static void download(const std::string& url, const std::filesystem::path& path, const HttpTimeouts& timeouts = {},
                         std::uint64_t maxBytes = UINT64_MAX);
};

// The worker's download: the destination is created (or truncated) only after
// the first chunk arrived with status 200; chunks are the destination volume's
// block size, the last one may be shorter; `progress` (may be empty) is called
// once per chunk written and a stop it asks for ends the transfer normally,
// leaving exactly the chunks written so far. Every failure (connection,
// status, destination file, a body shorter than announced) ends in RaiseError
// with the localised `errorKey` text, "\n", and "File: \"<url>\" not found".
// An exception thrown by `progress` passes through unchanged.
void DownloadFile(const std::string& url, const std::filesystem::path& path, const ProgressCallback& progress,
                  const std::string& errorKey, const HttpTimeouts& timeouts = {});

// A short answer of the update server: the status and at most `maxBytes` of
// the body from the first read.
struct ShortAnswer {
    long status = 0;
    std::string body;
};

// nullopt when the request cannot be opened: any failure before the headers
// of the answer are complete (name not resolved, refused, connect time-out,
// TLS, a reset or empty reply, no status line, a stall within the headers);
// the reason is logged. Throws HttpError when the headers came but the body
// could not be read. Any status is returned as it came.
std::optional<ShortAnswer> FetchShortAnswer(const std::string& url, std::size_t maxBytes,
                                            const HttpTimeouts& timeouts = {});

// Status of a HEAD request to `url`, or -1 when no answer came.
long HeadStatus(const std::string& url, const HttpTimeouts& timeouts = {});

}  // namespace launcher
