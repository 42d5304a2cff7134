#pragma once
// What the main window's tests share: a worker of their own making behind
// the window's services, and a hand that answers the next message box.

#include <QMessageBox>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window/MainWindow.h"

namespace launcher::testing {

// The worker as the window sees it, set by the test.
struct FakeWorker {
    StatusSnapshot status;
    bool running = true;
    bool startResult = true;
    int restarts = 0;
    unsigned settingsLoads = 0;
    int gameStarts = 0;
    // The exit code of the last client started, once the test ends it.
    std::shared_ptr<std::optional<int>> gameExit;
    std::vector<bool> cancels;

    WindowServices Services();
    void Publish(int state, int progress = -1);
};

// Presses `button` in the next modal message box (or the launcher's own
// question box: Yes or No), as soon as one shows, and keeps its text. Boxes that show while none is expected are
// answered with Escape and counted, so a test never hangs on one.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok);
    ~BoxAnswerer();

    int Count() const { return *count_; }
    QString LastText() const { return *text_; }

private:
    std::shared_ptr<int> count_ = std::make_shared<int>(0);
    std::shared_ptr<QString> text_ = std::make_shared<QString>();
    class QTimer* timer_;
};

// Runs the event loop until `done` holds or `limitMs` have passed.
bool SpinUntil(const std::function<bool()>& done, int limitMs = 20000);

}  // namespace launcher::testing
