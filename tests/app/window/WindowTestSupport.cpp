/*
 * Stands in for the worker and the user in window tests. FakeWorker's services read and record
 * plain fields that a test sets or inspects, BoxAnswerer closes modal boxes from a timer, and
 * SpinUntil keeps events flowing while a test waits for a condition.
 */
#include "WindowTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "app/window/dialog/MessageDialog.h"
#include "app/window/dialog/MessageEdit.h"

namespace launcher::testing {
namespace {

class TestGame : public StartedGame {
public:
    // Shares the exit code with the FakeWorker that started the game: it is empty while the game
    // runs, and the test ends the game by storing a number.
    explicit TestGame(std::shared_ptr<std::optional<int>> exit) : exit_(std::move(exit)) {}
    std::optional<int> ExitCode() override { return *exit_; }

private:
    std::shared_ptr<std::optional<int>> exit_;
};

}  // namespace

// The services capture this FakeWorker by address, so it must outlive the window that uses them.
WindowServices FakeWorker::Services() {
    WindowServices services;
    services.snapshot = [this] { return status; };
    services.setCancel = [this](bool cancel) { cancels.push_back(cancel); };
    services.restartWorker = [this] { ++restarts; };
    services.settingsLoads = [this] { return settingsLoads; };
    services.workerRunning = [this] { return running; };
    // Hands the report over and leaves an empty string, so a second call gets nothing.
    services.takeErrorReport = [this] { return std::exchange(status.errorReport, std::string()); };
    services.probeReachability = [](bool) {};
    services.startGame = [this]() -> std::unique_ptr<StartedGame> {
        ++gameStarts;
        if (!startResult) return nullptr;
        gameExit = std::make_shared<std::optional<int>>();
        return std::make_unique<TestGame>(gameExit);
    };
    services.openSettings = [](QWidget*) {};
    return services;
}

void FakeWorker::Publish(int state, int progress) {
    status.state = state;
    status.progress = progress;
    status.bar = ProgressBarPosition(state, progress);
}

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton button) : timer_(new QTimer) {
    // A modal box blocks its caller in a nested event loop, and the timer still fires there, which
    // is how the box gets answered.
    QObject::connect(timer_, &QTimer::timeout, [count = count_, text = text_, button] {
        // The launcher's own question box: Yes is its second button, No its first.
        if (auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            ++*count;
            *text = dialog->MessageView()->toPlainText();
            if (button == QMessageBox::Yes)
                dialog->SecondButton()->click();
            else if (button == QMessageBox::No)
                dialog->ExitButton()->click();
            else
                dialog->reject();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        ++*count;
        *text = box->text();
        // A box without the wanted button is rejected, so the test goes on.
        if (QAbstractButton* answer = box->button(button))
            answer->click();
        else
            box->reject();
    });
    timer_->start(20);
}

BoxAnswerer::~BoxAnswerer() { delete timer_; }

bool SpinUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The condition is tested before the clock, so a limit already passed does not hide a
        // success.
        if (clock.elapsed() > limitMs) return false;
        QEventLoop pause;
        QTimer::singleShot(10, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return true;
}

}  // namespace launcher::testing
