/*
 * Checks how the hub delivers messages to QObject subscribers. Listeners write what they hear into
 * one shared log, and the tests compare its size and order right after Send, so delivery has to
 * happen within the call. Subscriptions outlive a single test, so the fixture removes its own
 * listeners at the end.
 */
#include <QObject>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/MessageHub.h"

namespace launcher {
namespace {

struct Received {
    const QObject* by;
    HubMessage message;
};

// A subscriber as the news view is one: it hears the hub in customEvent.
class Listener : public QObject {
public:
    explicit Listener(std::vector<Received>& log) : log_(log) {}

protected:
    void customEvent(QEvent* event) override {
        if (event->type() == HubEvent::Type()) log_.push_back({this, static_cast<HubEvent*>(event)->Message()});
    }

private:
    std::vector<Received>& log_;
};

class MessageHubTest : public ::testing::Test {
protected:
    // This body runs before the members are destroyed, so the listeners are still alive when they
    // leave the hub.
    ~MessageHubTest() override {
        for (const auto& listener : listeners_) MessageHub::Unsubscribe(listener.get());
    }
    Listener* NewListener() { return listeners_.emplace_back(std::make_unique<Listener>(log_)).get(); }

    // Declared before listeners_, whose objects hold a reference to it.
    std::vector<Received> log_;
    std::vector<std::unique_ptr<Listener>> listeners_;
};

TEST_F(MessageHubTest, NobodySubscribedNobodyHears) {
    NewListener();
    MessageHub::Send(HubMessage::kUrlUpdateChange);
    EXPECT_TRUE(log_.empty());
}

TEST_F(MessageHubTest, SubscribingTwiceThenUnsubscribingOnceLeavesNone) {
    Listener* listener = NewListener();
    MessageHub::Subscribe(listener);
    // Subscribing again adds no second entry: the Send below logs one message, not two.
    MessageHub::Subscribe(listener);
    MessageHub::Send(HubMessage::kNewsUrlUpdateChange);
    ASSERT_EQ(log_.size(), 1u);
    MessageHub::Unsubscribe(listener);
    // Removing a listener that has already left is harmless.
    MessageHub::Unsubscribe(listener);
    MessageHub::Send(HubMessage::kNewsUrlUpdateChange);
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(MessageHub::SubscriberCountForTesting(), 0);
}

TEST_F(MessageHubTest, EverySubscriberHearsTheMessageInAddressOrder) {
    std::vector<const QObject*> subscribed;
    for (int i = 0; i < 5; ++i) {
        subscribed.push_back(NewListener());
        MessageHub::Subscribe(listeners_.back().get());
    }
    // std::less gives pointers to unrelated objects a total order, which plain < does not promise.
    std::sort(subscribed.begin(), subscribed.end(), std::less<const QObject*>());
    MessageHub::Send(HubMessage::kUrlUpdateChange);
    ASSERT_EQ(log_.size(), subscribed.size());
    for (size_t i = 0; i < log_.size(); ++i) {
        EXPECT_EQ(log_[i].by, subscribed[i]);
        EXPECT_EQ(log_[i].message, HubMessage::kUrlUpdateChange);
    }
}

TEST_F(MessageHubTest, DestroyedSubscriberLeavesTheHub) {
    {
        // Kept out of listeners_, so leaving the block destroys it while it is still subscribed.
        Listener gone(log_);
        MessageHub::Subscribe(&gone);
    }
    EXPECT_EQ(MessageHub::SubscriberCountForTesting(), 0);
    MessageHub::Send(HubMessage::kUrlUpdateChange);
    EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace launcher
