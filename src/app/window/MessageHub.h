#pragma once
// A process-wide hub: the code that changes a setting sends one message to
// every subscriber without knowing who listens. Window thread only.
//
// Delivery: a HubEvent through QCoreApplication::sendEvent, synchronously, to
// each subscriber in turn; a subscriber handles it in customEvent() (or
// event()), checking event->type() == HubEvent::Type().

#include <QEvent>

class QObject;

namespace launcher {

enum class HubMessage { kUrlUpdateChange, kNewsUrlUpdateChange };

class HubEvent : public QEvent {
public:
    explicit HubEvent(HubMessage message);
    HubMessage Message() const { return message_; }
    static QEvent::Type Type();

private:
    HubMessage message_;
};

class MessageHub {
public:
    MessageHub() = delete;

    // Subscribing twice keeps one entry; a destroyed subscriber leaves the hub by itself.
    static void Subscribe(QObject* subscriber);
    static void Unsubscribe(QObject* subscriber);
    // Each subscriber handles the message to its end before the next one gets it.
    static void Send(HubMessage message);

    static int SubscriberCountForTesting();
};

}  // namespace launcher
