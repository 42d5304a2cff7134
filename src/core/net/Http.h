#pragma once
// HTTP on libcurl: the settings download, the worker's downloads with progress
// and cancellation, response headers, and the short answers of the update
// server. Proxies come from the usual proxy environment variables; HTTPS
// verifies certificates; redirects are followed (a few at most, and never
// from https to plain http). A connection that cannot be made within the
// connect time-out fails. Every request has a limit sized to what it fetches
// (HttpTimeouts): an answer of bounded size a deadline, a file a minimum
// rate; a server that trickles its answer fails it as a dead one does, and
// once per run when the run hands in its SlowServers. The run's cancel flag
// (core/status) ends any request within a few hundred milliseconds by
// UpdateCanceled.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/status/Progress.h"

namespace launcher {

class SlowServers;

// Any failure of CDownloadFile::download: connection, status other than 200,
// or the destination file.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A short answer (a server question, the release signature, a HEAD, a header
// request) is a few hundred bytes: a working server sends it in milliseconds,
// and 10 s still covers a slow name lookup, a lost SYN or two (resent after
// 1 s, then 2 s more) and a TLS handshake over a satellite line. A server that
// has not answered by then is unreachable for the player, who is told so.
inline constexpr std::chrono::milliseconds kShortAnswerDeadline{10000};
inline constexpr std::uint64_t kShortAnswerMaxBytes = std::uint64_t{64} << 10;

// Documents (the release manifest and the settings file) are capped at 4 MiB
// and real ones hold tens of KiB: 30 s brings even the cap over a line of
// 1.2 Mbit/s, and a trickling server holds a start half a minute at most.
// The bound leaves room for the byte above a cap that tells an oversized file.
inline constexpr std::chrono::milliseconds kDocumentDeadline{30000};
inline constexpr std::uint64_t kDocumentMaxBytes = std::uint64_t{8} << 20;

// Files of any size (updaters, torrents, prerequisites) have no deadline but
// a floor: at least 16 KiB in every 30 s. The slowest line a player updates
// over moves that in well under a second, and a line that drops out for a
// moment (a Wi-Fi or mobile hand-over) is back within the window; a server
// below it for half a minute is dead or trickling on purpose.
inline constexpr std::uint64_t kDownloadFloorBytes = std::uint64_t{16} << 10;
inline constexpr std::chrono::milliseconds kDownloadFloorWindow{30000};

// The limits of every request. Callers keep the defaults; tests shorten them
// to see a dead or trickling server fail within seconds.
struct HttpTimeouts {
    std::chrono::milliseconds connect{30000};
    std::chrono::milliseconds shortAnswer = kShortAnswerDeadline;  // answers up to kShortAnswerMaxBytes
    std::chrono::milliseconds document = kDocumentDeadline;        // answers up to kDocumentMaxBytes
    std::uint64_t floorBytes = kDownloadFloorBytes;                // larger ones: at least this much
    std::chrono::milliseconds floorWindow = kDownloadFloorWindow;  // in every window this long
    // What ends the request early, looked at every few hundred milliseconds:
    // the run's cancel flag when not set. The news view's requests are not
    // the update's (Check update raises the flag while it restarts the
    // worker, and a failed run leaves it raised): they end with the window.
    std::function<bool()> stopWhen;
    // The run's record of servers that passed a limit (not owned; none: every
    // request waits out its own limits). A request to a server on it fails at
    // once as if it had passed its limit again; one that passes its limit
    // puts its server on it.
    SlowServers* slowServers = nullptr;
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
// record filled from them), 0 when the request failed or the headers were not
// in within the short-answer deadline (the record untouched).
int GetHttpHeaders(const std::string& url, HttpHeaders& headers, const HttpTimeouts& timeouts = {});

class CDownloadFile {
public:
    // Fetches `url` into `path` in one go. Throws HttpError on any failure; with
    // a status other than 200 the body received stays in the file. A body
    // longer than `maxBytes` ends the transfer and is an error too, and so is
    // a document (`maxBytes` up to kDocumentMaxBytes) not complete by its
    // deadline or a larger file that falls under the rate floor.
    static void download(const std::string& url, const std::filesystem::path& path, const HttpTimeouts& timeouts = {},
                         std::uint64_t maxBytes = UINT64_MAX);
};

// The worker's download: the destination is created (or truncated) only after
// the first chunk arrived with status 200; chunks are the destination volume's
// block size, the last one may be shorter; `progress` (may be empty) is called
// once per chunk written and a stop it asks for ends the transfer normally,
// leaving exactly the chunks written so far. Every failure (connection,
// status, destination file, a body shorter than announced, a transfer under
// the rate floor) ends in RaiseError with the localised `errorKey` text, "\n",
// and "File: \"<url>\" not found". An exception thrown by `progress` passes
// through unchanged.
void DownloadFile(const std::string& url, const std::filesystem::path& path, const ProgressCallback& progress,
                  const std::string& errorKey, const HttpTimeouts& timeouts = {});

// A short answer of the update server: the status and at most `maxBytes` of
// the body from the first read.
struct ShortAnswer {
    long status = 0;
    std::string body;
};

// nullopt when the request cannot be opened, any failure before the headers
// of the answer are complete (name not resolved, refused, connect time-out,
// TLS, a reset or empty reply, no status line), or when the answer is not
// complete by its deadline (a short answer's up to kShortAnswerMaxBytes, a
// document's up to kDocumentMaxBytes), a server that stalls or trickles: the
// reason is logged. Throws HttpError when the headers came but the body could
// not be read. Any status is returned as it came.
std::optional<ShortAnswer> FetchShortAnswer(const std::string& url, std::size_t maxBytes,
                                            const HttpTimeouts& timeouts = {});

// Status of a HEAD request to `url`, or -1 when no answer came within the
// short-answer deadline.
long HeadStatus(const std::string& url, const HttpTimeouts& timeouts = {});

}  // namespace launcher
