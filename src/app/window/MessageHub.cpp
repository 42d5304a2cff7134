#include "app/window/MessageHub.h"

#include <QCoreApplication>
#include <QObject>
#include <map>
#include <vector>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// Ordered by the subscriber's address, one entry each; the connection takes
// a destroyed subscriber out.
using Subscribers = std::map<QObject*, QMetaObject::Connection>;

// The one hub of the process, as the messages it carries are process-wide;
// only the window thread touches it.
Subscribers& TheSubscribers() {
    static Subscribers subscribers;
    return subscribers;
}

}  // namespace

HubEvent::HubEvent(HubMessage message) : QEvent(Type()), message_(message) {}

QEvent::Type HubEvent::Type() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void MessageHub::Subscribe(QObject* subscriber) {
    TRACE_FUNCTION();
    if (!subscriber || TheSubscribers().count(subscriber)) return;
    TheSubscribers()[subscriber] =
        QObject::connect(subscriber, &QObject::destroyed, [subscriber] { TheSubscribers().erase(subscriber); });
}

void MessageHub::Unsubscribe(QObject* subscriber) {
    TRACE_FUNCTION();
    const auto entry = TheSubscribers().find(subscriber);
    if (entry == TheSubscribers().end()) return;
    QObject::disconnect(entry->second);
    TheSubscribers().erase(entry);
}

void MessageHub::Send(HubMessage message) {
    TRACE_FUNCTION();
    // A handler may subscribe or unsubscribe: walk a copy, and skip whoever
    // left the hub after the walk began.
    std::vector<QObject*> receivers;
    for (const auto& [subscriber, connection] : TheSubscribers()) receivers.push_back(subscriber);
    for (QObject* receiver : receivers) {
        if (!TheSubscribers().count(receiver)) continue;
        HubEvent event(message);
        QCoreApplication::sendEvent(receiver, &event);
    }
}

int MessageHub::SubscriberCountForTesting() { return int(TheSubscribers().size()); }

}  // namespace launcher
