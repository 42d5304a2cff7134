#pragma once
// The servers that let a request of one run pass its limit (a deadline, the
// rate floor, the connect time-out). A run hands its own record to every
// request through HttpTimeouts; a later request of the run to a server on
// the record is not sent and fails at once as the first one did. Without it
// a dead or trickling server cost its deadline once per request (a question
// per pack, then the client check), so the player waited minutes for a
// verdict the first request had given. Thread-safe.

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace launcher {

class SlowServers {
public:
    // True when `url`'s server is on the record.
    bool Missed(const std::string& url) const;
    // Puts `url`'s server on the record.
    void NoteMissed(const std::string& url);
    // Takes `url`'s server off the record: the player asked to try it again.
    void Forget(const std::string& url);
    // The servers on the record, as ServerOf names them.
    std::vector<std::string> Servers() const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> servers_;
};

// What tells servers apart: the scheme and the host and port of `url`, in
// lower case, without user information; the path and the query do not count.
std::string ServerOf(const std::string& url);

}  // namespace launcher
