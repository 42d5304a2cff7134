#include "app/window/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>
#include <algorithm>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr char kInterface[] = "com.canonical.Unity.LauncherEntry";
constexpr char kObjectPath[] = "/com/ostrand/launcher";

// Only a bus that is already there: without one the bus library would try to
// start a bus of its own for the display, which is not ours to do.
bool SessionBusAnnounced() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

}  // namespace

TaskbarProgress::TaskbarProgress(QString desktopId) : appUri_("application://" + desktopId) {
    TRACE_FUNCTION();
    available_ = SessionBusAnnounced() && QDBusConnection::sessionBus().isConnected();
}

void TaskbarProgress::SetProgress(int value, int total) {
    if (!available_ || total <= 0 || value == lastValue_) return;
    lastValue_ = value;
    // The entry takes a fraction; the published bar may be a little outside 0..total.
    const double fraction = std::clamp(static_cast<double>(value) / total, 0.0, 1.0);
    QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, kInterface, "Update");
    signal << appUri_ << QVariantMap{{"progress", fraction}, {"progress-visible", true}};
    QDBusConnection::sessionBus().send(signal);
}

}  // namespace launcher
