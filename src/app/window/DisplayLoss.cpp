#include "app/window/DisplayLoss.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"

namespace launcher {
namespace {

// exit() calls a plain function, which can reach the guard only through these.
std::mutex g_saveAllLock;
std::function<void()> g_saveAll;
std::atomic<bool> g_armed{false};

void EndBecauseTheDisplayIsGone() {
    if (!g_armed.exchange(false)) return;
    LogLine("launcher: the connection to the display broke; saving and ending");
    std::function<void()> saveAll;
    {
        std::lock_guard lock(g_saveAllLock);
        saveAll = g_saveAll;
    }
    if (saveAll) saveAll();
    std::fflush(nullptr);
    // Nothing of the process is destroyed: the worker may still be ending.
    std::_Exit(DisplayLossGuard::kExitCode);
}

// The exit that the display's platform plugin calls when its connection broke.
extern "C" void OnProcessExit() { EndBecauseTheDisplayIsGone(); }

xcb_connection_t* XConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

DisplayLossGuard::DisplayLossGuard(std::function<void()> saveAll) {
    TRACE_FUNCTION();
    {
        std::lock_guard lock(g_saveAllLock);
        g_saveAll = std::move(saveAll);
    }
    g_armed = true;
    // exit() runs the handlers registered last first: this one comes after
    // Qt's and the worker's; one registration serves every guard.
    static const bool registered = std::atexit(&OnProcessExit) == 0;
    (void)registered;
    // On X, the broken connection is seen before Qt's own look at it: both
    // wake on the connection's end of file, and a socket notifier runs
    // before the X events are read in the same turn of the event loop.
    if (xcb_connection_t* connection = XConnection()) {
        xConnection_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
        connect(xConnection_.get(), &QSocketNotifier::activated, this, &DisplayLossGuard::LookAtTheDisplay);
    }
}

DisplayLossGuard::~DisplayLossGuard() {
    g_armed = false;
    std::lock_guard lock(g_saveAllLock);
    g_saveAll = nullptr;
}

void DisplayLossGuard::LookAtTheDisplay() {
    if (xcb_connection_t* connection = XConnection(); connection && xcb_connection_has_error(connection) != 0)
        EndBecauseTheDisplayIsGone();
}

}  // namespace launcher
