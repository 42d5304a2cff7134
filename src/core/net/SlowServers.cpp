/*
 * Keeps a set of server keys behind one mutex. Lookups, inserts and erases first reduce their URL
 * to a key with ServerOf, so one missed request marks every URL of that server.
 */
#include "core/net/SlowServers.h"

#include <algorithm>
#include <cctype>

#include "core/trace/CallTrace.h"

namespace launcher {

std::string ServerOf(const std::string& url) {
    TRACE_FUNCTION();
    const std::size_t schemeEnd = url.find("://");
    const std::size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    // Cutting the path and query off first keeps an '@' in them from being taken for the end of
    // user information.
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos) hostEnd = url.size();
    std::string authority = url.substr(hostStart, hostEnd - hostStart);
    const std::size_t userEnd = authority.rfind('@');
    if (userEnd != std::string::npos) authority.erase(0, userEnd + 1);
    std::string server = url.substr(0, hostStart) + authority;
    std::transform(server.begin(), server.end(), server.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return server;
}

bool SlowServers::Missed(const std::string& url) const {
    TRACE_FUNCTION();
    std::lock_guard lock(mutex_);
    return servers_.count(ServerOf(url)) != 0;
}

void SlowServers::NoteMissed(const std::string& url) {
    TRACE_FUNCTION();
    std::lock_guard lock(mutex_);
    servers_.insert(ServerOf(url));
}

void SlowServers::Forget(const std::string& url) {
    TRACE_FUNCTION();
    std::lock_guard lock(mutex_);
    servers_.erase(ServerOf(url));
}

std::vector<std::string> SlowServers::Servers() const {
    TRACE_FUNCTION();
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so the caller can walk it while other threads change the
    // set.
    return {servers_.begin(), servers_.end()};
}

}  // namespace launcher
