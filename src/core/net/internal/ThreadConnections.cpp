#include "core/net/internal/ThreadConnections.h"

#include <initializer_list>

namespace launcher {
namespace {

class ThreadConnections {
public:
    ThreadConnections() : share_(curl_share_init()) {
        if (!share_) return;
        for (const curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
            if (curl_share_setopt(share_, CURLSHOPT_SHARE, data) != CURLSHE_OK) {
                curl_share_cleanup(share_);
                share_ = nullptr;
                return;
            }
        }
    }
    // Every request of the thread has ended by now, so nothing uses the
    // cache any more; this closes the connections it kept.
    ~ThreadConnections() {
        if (share_) curl_share_cleanup(share_);
    }
    ThreadConnections(const ThreadConnections&) = delete;
    ThreadConnections& operator=(const ThreadConnections&) = delete;

    CURLSH* Get() const { return share_; }

private:
    CURLSH* share_;
};

}  // namespace

CURLSH* ThisThreadsConnections() {
    thread_local ThreadConnections connections;
    return connections.Get();
}

}  // namespace launcher
