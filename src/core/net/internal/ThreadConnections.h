#pragma once
// Requests made one after another on one thread reuse the connection, and
// the TLS session, of an earlier one to the same server: the worker asks one
// question per pack, and each would otherwise cost a new connection and a
// handshake. libcurl cannot share a connection cache between threads that
// run at once, so each thread keeps its own, closed when the thread ends.
// Internal to the net module.

#include <curl/curl.h>

namespace launcher {

// The calling thread's cache, for CURLOPT_SHARE; null when libcurl could not
// make one, and requests then connect each time as before.
CURLSH* ThisThreadsConnections();

}  // namespace launcher
