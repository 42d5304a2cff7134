// A status-notifier watcher of the desktop rig's own: what a desktop's panel
// runs so that applications show their tray icons over the session bus
// instead of embedding a window. With it on the bus, Qt puts the launcher's
// icon there. Each item that registers is printed on a line of its own,
// "registered <service> <object path>", for the rig to activate it as a
// panel's click would.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <cstdio>

namespace {

constexpr char kService[] = "org.kde.StatusNotifierWatcher";
constexpr char kPath[] = "/StatusNotifierWatcher";
constexpr char kDefaultItemPath[] = "/StatusNotifierItem";

class Watcher : public QObject {
    Q_OBJECT
};

class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    explicit WatcherAdaptor(Watcher* watcher) : QDBusAbstractAdaptor(watcher) {}

    QStringList RegisteredStatusNotifierItems() const { return items_; }
    // This watcher is its own host: the rig plays the panel.
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

public slots:
    // An item names either its bus service (its object then sits at the
    // default path) or an object path on the caller's own connection.
    void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message) {
        QString service = serviceOrPath;
        QString path = kDefaultItemPath;
        if (serviceOrPath.startsWith('/')) {
            service = message.service();
            path = serviceOrPath;
        }
        items_.append(service + path);
        std::printf("registered %s %s\n", qPrintable(service), qPrintable(path));
        std::fflush(stdout);
        emit StatusNotifierItemRegistered(service + path);
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    QStringList items_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus\n");
        return 1;
    }
    Watcher watcher;
    new WatcherAdaptor(&watcher);
    if (!bus.registerObject(kPath, &watcher) || !bus.registerService(kService)) {
        std::fprintf(stderr, "cannot take %s on the session bus\n", kService);
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);
    return application.exec();
}

#include "StatusNotifierWatcher.moc"
