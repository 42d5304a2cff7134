#pragma once
// The worker's Retry/Exit questions and error boxes, shown on the window's
// thread while the worker waits; stopping the worker answers them with Exit.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/status/UserQuestion.h"

namespace launcher {

class WindowQuestion : public UserQuestion {
public:
    // `owner`: the main window; the questions appear over it. Create on the window's thread.
    explicit WindowQuestion(QWidget* owner);
    ~WindowQuestion() override;

    DialogResult AskRetryOrExit(const std::string& caption, const std::string& message) override;
    void ShowError(const std::string& message) override;
    // Any thread: open and queued questions end as Exit at once, their boxes close.
    void AnswerOpenQuestionsWithExit() override;

    struct OpenQuestion;

private:
    int Ask(const std::shared_ptr<OpenQuestion>& question);
    void Forget(const std::shared_ptr<OpenQuestion>& question);

    // Read by the questions on the window thread only; shared so that a
    // queued question does not need this object to still exist.
    std::shared_ptr<QPointer<QWidget>> owner_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<OpenQuestion>> open_;
};

}  // namespace launcher
