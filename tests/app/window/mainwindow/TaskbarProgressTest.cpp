// Taskbar progress on a session bus of the test's own: the launcher-entry
// signal carries the fraction, once per change; without a bus nothing is
// sent and nothing fails.

#include <signal.h>

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "EnvironmentScope.h"
#include "WindowTestSupport.h"
#include "app/window/TaskbarProgress.h"

namespace launcher::testing {
namespace {

// Receives the D-Bus signals as a slot. Q_OBJECT in a source file needs the .moc include at the
// end of the file.
class LauncherEntryWatcher : public QObject {
    Q_OBJECT

public:
    QList<QPair<QString, QVariantMap>> updates;

public slots:
    void Update(const QString& appUri, const QVariantMap& properties) { updates.append({appUri, properties}); }
};

// A private session bus, ended with the test.
class PrivateSessionBus {
public:
    // On failure the address stays empty and pid_ stays -1; the test reads an empty address as a
    // reason to skip.
    PrivateSessionBus() {
        if (!std::filesystem::exists("/usr/bin/dbus-daemon")) return;
        // With --fork the started process exits once the daemon is in the background, so pclose
        // does not wait for the daemon. The address and the pid arrive on a line each and are read
        // in that order.
        std::FILE* output = ::popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!output) return;
        char line[512];
        if (std::fgets(line, sizeof(line), output)) address_ = QString::fromUtf8(line).trimmed();
        if (std::fgets(line, sizeof(line), output)) pid_ = std::atoi(line);
        ::pclose(output);
    }
    ~PrivateSessionBus() {
        // The check is vital: kill with -1 would signal every process this user may signal.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const QString& Address() const { return address_; }

private:
    QString address_;
    int pid_ = -1;
};

TEST(TaskbarProgress, WithoutASessionBusSendsNothing) {
    EnvironmentScope environment;
    environment.Remove("DBUS_SESSION_BUS_ADDRESS");
    // Without the address variable, a D-Bus client may still find a bus socket in the runtime
    // directory, so this has to go too.
    environment.Remove("XDG_RUNTIME_DIR");
    TaskbarProgress progress("launcher.desktop");
    EXPECT_FALSE(progress.Available());
    progress.SetProgress(100, 255);
}

TEST(TaskbarProgress, SendsTheFractionOncePerChange) {
    PrivateSessionBus bus;
    if (bus.Address().isEmpty()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
    EnvironmentScope environment;
    // Has to come before progress is built, as that is given only a desktop name and must find the
    // bus through the environment.
    environment.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address().toStdString());
    LauncherEntryWatcher watcher;
    QDBusConnection watching = QDBusConnection::connectToBus(bus.Address(), "watcher");
    // Empty service and path match any sender and object.
    ASSERT_TRUE(watching.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &watcher,
                                 SLOT(Update(QString, QVariantMap))));

    TaskbarProgress progress("launcher.desktop");
    ASSERT_TRUE(progress.Available());
    // Three calls, two signals: 51 / 255 is 0.2, the repeat changes nothing, and 300 / 255 is
    // capped at 1.0.
    progress.SetProgress(51, 255);
    progress.SetProgress(51, 255);
    progress.SetProgress(300, 255);  // a little past the end: shown full
    ASSERT_TRUE(SpinUntil([&] { return watcher.updates.size() >= 2; }, 10000));
    // The condition never holds, so this waits the full 200 ms and gives an unwanted third signal
    // time to arrive.
    SpinUntil([] { return false; }, 200);
    ASSERT_EQ(watcher.updates.size(), 2);
    EXPECT_EQ(watcher.updates[0].first, "application://launcher.desktop");
    EXPECT_DOUBLE_EQ(watcher.updates[0].second.value("progress").toDouble(), 0.2);
    EXPECT_TRUE(watcher.updates[0].second.value("progress-visible").toBool());
    EXPECT_DOUBLE_EQ(watcher.updates[1].second.value("progress").toDouble(), 1.0);
    QDBusConnection::disconnectFromBus("watcher");
}

}  // namespace
}  // namespace launcher::testing

#include "TaskbarProgressTest.moc"
