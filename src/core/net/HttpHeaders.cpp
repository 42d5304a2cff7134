#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>

#include "core/net/Http.h"
#include "core/net/TransferLimit.h"
#include "core/net/internal/CurlRequest.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

bool StartsWithName(std::string_view line, std::string_view name) {
    TRACE_FUNCTION();
    if (line.size() < name.size()) return false;
    return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// The value follows the name and one more character, the blank after the colon.
std::string ValueAfter(std::string_view line, std::string_view name) {
    TRACE_FUNCTION();
    std::size_t start = name.size() + 1;
    return start < line.size() ? std::string(line.substr(start)) : std::string();
}

std::uint32_t ParseContentLength(const std::string& text) {
    TRACE_FUNCTION();
    std::size_t first = text.find_first_not_of(" \t");
    // Stream extraction would turn "-1" into a huge size.
    if (first == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[first]))) return 0;
    std::istringstream stream(text);
    std::uint32_t length = 0;
    if (!(stream >> length)) return 0;
    return length;
}

}  // namespace

HttpHeaders ParseHttpHeaders(const std::string& rawHeaders) {
    TRACE_FUNCTION();
    static constexpr std::string_view kContentLength = "Content-Length:";
    const std::pair<std::string_view, std::string HttpHeaders::*> textFields[] = {
        {"Content-Type:", &HttpHeaders::contentType},
        {"Last-Modified:", &HttpHeaders::lastModified},
        {"Accept-Ranges:", &HttpHeaders::acceptRanges},
        {"ETag:", &HttpHeaders::eTag},
        {"Server:", &HttpHeaders::server},
        {"X-Powered-By:", &HttpHeaders::xPoweredBy},
        {"Date:", &HttpHeaders::date},
    };
    HttpHeaders headers;
    std::string_view rest = rawHeaders;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (StartsWithName(line, kContentLength)) {
            headers.contentLength = ParseContentLength(ValueAfter(line, kContentLength));
            continue;
        }
        for (const auto& [name, field] : textFields) {
            if (StartsWithName(line, name)) {
                headers.*field = ValueAfter(line, name);
                break;
            }
        }
    }
    return headers;
}

int GetHttpHeaders(const std::string& url, HttpHeaders& headers, const HttpTimeouts& timeouts) {
    TRACE_FUNCTION();
    try {
        // A GET, not a HEAD: servers may answer a HEAD with other headers
        // (a dynamic page often leaves out the length). The body is cut off
        // at its first byte.
        CurlRequest request(url, timeouts, LimitFor(timeouts, 0));
        std::string raw;
        request.OnHeader([&raw](std::string_view line) {
            if (line.starts_with("HTTP/")) raw.clear();  // a redirect or 1xx came before
            raw.append(line);
        });
        if (request.Perform([](std::string_view) { return false; }) != CURLE_OK) return 0;
        headers = ParseHttpHeaders(raw);
        return 1;
    } catch (const HttpError&) {
        return 0;
    }
}

}  // namespace launcher
