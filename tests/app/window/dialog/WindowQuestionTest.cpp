/*
 * Checks questions that a worker thread puts to the user through the window thread. The worker
 * blocks inside the question object while the test, acting as the window thread, pumps events so
 * that the box can open. A polling timer then presses a button or stops the questions from within
 * the box's own loop, and the worker's future delivers the result. The timer has to be armed
 * before events are pumped or the question is asked directly.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "app/window/dialog/MessageDialog.h"
#include "app/window/dialog/WindowQuestion.h"

namespace launcher {
namespace {

// Runs the window thread's events until `ready` holds; false after a long while.
template <typename Condition>
bool ProcessEventsUntil(Condition ready) {
    QElapsedTimer waited;
    waited.start();
    while (!ready()) {
        if (waited.elapsed() > 20000) return false;
        // A box opened in here runs a nested loop, so the condition and the time limit are checked
        // again only after it closes.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

template <typename Box>
Box* OpenBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Hidden boxes are passed over, so a closed one that still exists does not count as open.
        if (auto* box = qobject_cast<Box*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

// The boxes run their own loop on the window thread: the test acts from a
// timer that fires inside it.
template <typename Box, typename Action>
void WhenBoxOpens(Action action) {
    auto* poll = new QTimer(QApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll, action] {
        if (Box* box = OpenBox<Box>()) {
            // The timer is still emitting, so it is deleted later rather than here. It stops
            // before the action runs, so the action happens once even if it runs events itself.
            poll->deleteLater();
            poll->stop();
            action(box);
        }
    });
    poll->start(5);
}

template <typename Answer>
bool Ready(const std::future<Answer>& answer) {
    // A zero wait only looks at the state; blocking here would keep the window thread from serving
    // the worker.
    return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class WindowQuestionTest : public ::testing::Test {
protected:
    std::future<DialogResult> AskFromWorker() {
        // launch::async matters: a deferred call would run on the window thread at get(), and its
        // future would never report ready.
        return std::async(std::launch::async, [this] { return question_.AskRetryOrExit("Caption", "Retry?"); });
    }

    // Declared before question_, which holds its address, so it is destroyed after it.
    QWidget owner_;
    WindowQuestion question_{&owner_};
};

TEST_F(WindowQuestionTest, WorkerGetsThePlayersAnswer) {
    for (const int answer : {kDialogRetry, kDialogExit}) {
        QWidget* parent = nullptr;
        WhenBoxOpens<MessageDialog>([&](MessageDialog* dialog) {
            parent = dialog->parentWidget();
            (answer == kDialogRetry ? dialog->SecondButton() : dialog->ExitButton())->click();
        });
        std::future<DialogResult> asked = AskFromWorker();
        ASSERT_TRUE(ProcessEventsUntil([&] { return Ready(asked); }));
        EXPECT_EQ(asked.get(), answer);
        EXPECT_EQ(parent, &owner_);
    }
}

TEST_F(WindowQuestionTest, StoppingAnswersAnOpenQuestionWithExitAndClosesIt) {
    // From inside the box's own loop, as a tick of the window would.
    WhenBoxOpens<MessageDialog>([this](MessageDialog*) { question_.AnswerOpenQuestionsWithExit(); });
    std::future<DialogResult> asked = AskFromWorker();
    ASSERT_TRUE(ProcessEventsUntil([&] { return Ready(asked); }));
    EXPECT_EQ(asked.get(), kDialogExit);
    EXPECT_EQ(OpenBox<MessageDialog>(), nullptr);
}

TEST_F(WindowQuestionTest, StopFromAnotherThreadBeforeTheBoxIsShownAnswersExitAndShowsNothing) {
    // The stopper repeats its call because a single one could run before the worker has asked.
    std::future<DialogResult> asked = AskFromWorker();
    // The window thread runs no events here: the question stays queued.
    const auto stopper = std::async(std::launch::async, [&] {
        while (!Ready(asked)) question_.AnswerOpenQuestionsWithExit();
    });
    EXPECT_EQ(asked.get(), kDialogExit);
    stopper.wait();
    // Runs whatever is still queued for the window thread, to show that it no longer opens a box.
    QApplication::processEvents();
    EXPECT_EQ(OpenBox<MessageDialog>(), nullptr);
}

TEST_F(WindowQuestionTest, AskedOnTheWindowThreadShowsTheBoxAtOnce) {
    WhenBoxOpens<MessageDialog>([](MessageDialog* dialog) { dialog->SecondButton()->click(); });
    EXPECT_EQ(question_.AskRetryOrExit("Caption", "Retry?"), kDialogRetry);
}

TEST_F(WindowQuestionTest, ErrorBoxWaitsUntilStopped) {
    QString text;
    bool workerWaited = false;
    std::future<int> shown;
    WhenBoxOpens<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        // An unfinished future while the box is open shows that ShowError is still blocking the
        // worker. The assignment to shown comes before events run, so the timer cannot see it
        // empty.
        workerWaited = !Ready(shown);
        question_.AnswerOpenQuestionsWithExit();
    });
    shown = std::async(std::launch::async, [this] {
        question_.ShowError("Disk full");
        return 0;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return Ready(shown); }));
    EXPECT_EQ(text, "Disk full");
    EXPECT_TRUE(workerWaited);
    QApplication::processEvents();
    EXPECT_EQ(OpenBox<QMessageBox>(), nullptr);
}

}  // namespace
}  // namespace launcher
