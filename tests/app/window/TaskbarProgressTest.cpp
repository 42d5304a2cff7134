// Taskbar progress on a session bus of the test's own: the launcher-entry
// signal carries the fraction, once per change, under the desktop entry the
// launcher installs; without a bus nothing is sent and nothing fails.

#include <signal.h>

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/launcher/DesktopEntry.h"
#include "app/window/TaskbarProgress.h"
#include "support/EnvironmentScope.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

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
    PrivateSessionBus() {
        if (!std::filesystem::exists("/usr/bin/dbus-daemon")) return;
        std::FILE* output = ::popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!output) return;
        char line[512];
        if (std::fgets(line, sizeof(line), output)) address_ = QString::fromUtf8(line).trimmed();
        if (std::fgets(line, sizeof(line), output)) pid_ = std::atoi(line);
        ::pclose(output);
    }
    ~PrivateSessionBus() {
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
    environment.Remove("XDG_RUNTIME_DIR");
    TaskbarProgress progress(QString::fromStdString(DesktopEntryFileName()));
    EXPECT_FALSE(progress.Available());
    progress.SetProgress(100, 255);
}

// The launcher-entry signals on a private session bus, as a dock sees them.
// One bus for all: Qt connects to the session bus once per process.
class TaskbarOnTheBus : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus_ = new PrivateSessionBus; }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }
    void SetUp() override {
        if (bus_->Address().isEmpty()) GTEST_SKIP() << "no dbus-daemon to run a session bus";
        environment_.Set("DBUS_SESSION_BUS_ADDRESS", bus_->Address().toStdString());
        QDBusConnection watching = QDBusConnection::connectToBus(bus_->Address(), "watcher");
        ASSERT_TRUE(watching.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &watcher,
                                     SLOT(Update(QString, QVariantMap))));
    }
    void TearDown() override { QDBusConnection::disconnectFromBus("watcher"); }

    static PrivateSessionBus* bus_;
    EnvironmentScope environment_;
    LauncherEntryWatcher watcher;
};

PrivateSessionBus* TaskbarOnTheBus::bus_ = nullptr;

TEST_F(TaskbarOnTheBus, SendsTheFractionOncePerChange) {
    TaskbarProgress progress(QString::fromStdString(DesktopEntryFileName()));
    ASSERT_TRUE(progress.Available());
    progress.SetProgress(51, 255);
    progress.SetProgress(51, 255);
    progress.SetProgress(300, 255);  // a little past the end: shown full
    ASSERT_TRUE(SpinUntil([&] { return watcher.updates.size() >= 2; }, 10000));
    SpinUntil([] { return false; }, 200);
    ASSERT_EQ(watcher.updates.size(), 2);
    EXPECT_EQ(watcher.updates[0].first, QString::fromStdString("application://" + DesktopEntryFileName()));
    EXPECT_DOUBLE_EQ(watcher.updates[0].second.value("progress").toDouble(), 0.2);
    EXPECT_TRUE(watcher.updates[0].second.value("progress-visible").toBool());
    EXPECT_DOUBLE_EQ(watcher.updates[1].second.value("progress").toDouble(), 1.0);
}

// A dock shows the progress on the button of the entry whose file name it
// carries: the one --install-desktop-entry writes.
TEST_F(TaskbarOnTheBus, TheWindowSendsItUnderTheInstalledEntrysName) {
    TempDir data;
    ASSERT_EQ(InstallDesktopEntry(LAUNCHER_EXECUTABLE, data.path()), "");
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(data / "applications"))
        entries.push_back(entry.path().filename().string());
    ASSERT_EQ(entries.size(), 1u);

    FakeWorker worker;
    MainWindow window(worker.Services());
    window.show();
    worker.Publish(UPDATE_COMPLETED);
    // The window reaches the bus once it has painted.
    ASSERT_TRUE(SpinUntil(
        [&] {
            window.Tick();
            return !watcher.updates.isEmpty();
        },
        10000));
    EXPECT_EQ(watcher.updates.last().first, QString::fromStdString("application://" + entries[0]));
    EXPECT_DOUBLE_EQ(watcher.updates.last().second.value("progress").toDouble(), 1.0);
}

}  // namespace
}  // namespace launcher::testing

#include "TaskbarProgressTest.moc"
