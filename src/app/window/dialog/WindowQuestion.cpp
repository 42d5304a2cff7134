/*
 * Lets a worker ask a question that is shown on the window's thread, and blocks the worker until
 * an answer exists. Ask records the question in open_, runs or queues ShowBox, waits, and then
 * forgets the question. A question is shared between the asker, the queued call and a stop, and
 * keeps its answer under its own mutex; mutex_ guards only the list. A stop answers first and
 * closes the box afterwards.
 */
#include "app/window/dialog/WindowQuestion.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <optional>

#include "app/window/dialog/MessageDialog.h"
#include "core/trace/CallTrace.h"

namespace launcher {

struct WindowQuestion::OpenQuestion {
    enum class Kind { kRetryOrExit, kError };

    OpenQuestion(Kind kindOfBox, QString captionText, QString messageText)
        : kind(kindOfBox), caption(std::move(captionText)), message(std::move(messageText)) {}

    // The first answer counts: the player's, or Exit from a stop.
    void Answer(int value) {
        {
            std::lock_guard lock(mutex);
            if (!answer) answer = value;
        }
        // Notified after the lock is released, so the woken waiter does not at once block on it.
        answered.notify_all();
    }
    bool IsAnswered() {
        std::lock_guard lock(mutex);
        return answer.has_value();
    }
    int WaitForAnswer() {
        std::unique_lock lock(mutex);
        // The predicate also covers an answer given before the wait starts, as on the window
        // thread, where ShowBox returns only once the question is answered.
        answered.wait(lock, [this] { return answer.has_value(); });
        return *answer;
    }

    const Kind kind;
    const QString caption;
    const QString message;
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<int> answer;
    QPointer<QDialog> box;  // window thread only
};

namespace {

using OpenQuestion = WindowQuestion::OpenQuestion;

bool OnWindowThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Window thread: shows the box unless a stop answered the question first.
void ShowBox(const std::shared_ptr<OpenQuestion>& question, const std::shared_ptr<QPointer<QWidget>>& owner) {
    TRACE_FUNCTION();
    if (question->IsAnswered()) return;
    if (question->kind == OpenQuestion::Kind::kRetryOrExit) {
        MessageDialog dialog(*owner, question->caption, question->message);
        // The QPointer clears itself when this local dialog is destroyed, so a late CloseBox finds
        // no box.
        question->box = &dialog;
        question->Answer(dialog.Run());
    } else {
        QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), question->message,
                        QMessageBox::Ok, *owner);
        question->box = &box;
        box.exec();
        question->Answer(kDialogExit);
    }
}

void CloseBox(const std::shared_ptr<OpenQuestion>& question) {
    // Ends the box's exec(); the question has its answer by now, so the code passed here does not
    // change it.
    if (QDialog* box = question->box.data()) box->done(kDialogExit);
}

}  // namespace

WindowQuestion::WindowQuestion(QWidget* owner) : owner_(std::make_shared<QPointer<QWidget>>(owner)) {}

WindowQuestion::~WindowQuestion() { AnswerOpenQuestionsWithExit(); }

DialogResult WindowQuestion::AskRetryOrExit(const std::string& caption, const std::string& message) {
    TRACE_FUNCTION();
    // The message dialog ends with one of the DialogResult values.
    return static_cast<DialogResult>(Ask(std::make_shared<OpenQuestion>(
        OpenQuestion::Kind::kRetryOrExit, QString::fromStdString(caption), QString::fromStdString(message))));
}

void WindowQuestion::ShowError(const std::string& message) {
    TRACE_FUNCTION();
    Ask(std::make_shared<OpenQuestion>(OpenQuestion::Kind::kError, QString(), QString::fromStdString(message)));
}

int WindowQuestion::Ask(const std::shared_ptr<OpenQuestion>& question) {
    TRACE_FUNCTION();
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no event loop to show a box, so the question counts as Exit.
    if (!application) return kDialogExit;
    {
        std::lock_guard lock(mutex_);
        // Listed before it is shown or queued, so a stop can find it from then on.
        open_.push_back(question);
    }
    if (OnWindowThread()) {
        ShowBox(question, owner_);
    } else {
        // Queued, never blocking: the window thread may itself be waiting for
        // this worker, and a stop must be able to answer in its place.
        const bool queued = QMetaObject::invokeMethod(
            application, [question, owner = owner_] { ShowBox(question, owner); }, Qt::QueuedConnection);
        // Without a queued call no box would ever answer the wait below.
        if (!queued) question->Answer(kDialogExit);
    }
    const int answer = question->WaitForAnswer();
    Forget(question);
    return answer;
}

void WindowQuestion::Forget(const std::shared_ptr<OpenQuestion>& question) {
    std::lock_guard lock(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), question), open_.end());
}

void WindowQuestion::AnswerOpenQuestionsWithExit() {
    TRACE_FUNCTION();
    std::vector<std::shared_ptr<OpenQuestion>> open;
    {
        std::lock_guard lock(mutex_);
        // Works on a copy, so mutex_ is free when a woken worker calls Forget.
        open = open_;
    }
    for (const std::shared_ptr<OpenQuestion>& question : open) {
        // Answered before the box closes: the box's own result is then ignored, and a question
        // still queued returns from ShowBox without a box.
        question->Answer(kDialogExit);
        if (OnWindowThread()) {
            CloseBox(question);
        } else if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [question] { CloseBox(question); }, Qt::QueuedConnection);
        }
    }
}

}  // namespace launcher
