#pragma once
// The window front end: the Qt application, the main window, the worker's
// questions shown over it, the restore request of a second start, the hidden
// Ctrl+Alt+F key, and the screenshot the tests and the documentation take.

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/launcher/FrontEnd.h"
#include "app/window/ScreenshotMoment.h"

class QApplication;
class QWidget;

namespace launcher {

namespace art {
class PicturePreload;
}
class MainWindow;
class ReachabilityProbe;
class WarmUp;
class WindowQuestion;
struct WindowServices;

// The window's services over the app's status and worker and the settings;
// `probe` finds out in the background whether `pingHost` answers after a
// failure; Check update runs `reloadSettings` before the new run. `status`
// and `worker` outlive the services.
WindowServices LauncherServices(UpdateStatus& status, WorkerRunner& worker, std::shared_ptr<ReachabilityProbe> probe,
                                std::string pingHost, std::function<void()> reloadSettings);

// Ctrl+Alt+F anywhere in the application flips the download-report switch
// and repaints `window`, whose server line then shows or hides its "*". The
// key goes on to its target as usual.
class DownloadReportKey : public QObject {
public:
    explicit DownloadReportKey(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
};

class WindowFrontEnd : public FrontEnd {
public:
    explicit WindowFrontEnd(const FrontEndStart& start);
    ~WindowFrontEnd() override;

    bool Show() override;
    int Ask(const std::string& caption, const std::string& message, const std::string& secondKey) override;
    void ShowError(const std::string& message) override;
    void Restore() override;
    int Run() override;

private:
    void WatchTicks();
    void SaveScreenshot();

    // QApplication keeps references to these for its whole life.
    std::string programName_;
    int argc_ = 1;
    std::vector<char*> argv_;
    std::unique_ptr<QApplication> application_;
    // The main window's pictures until the window is made, and the thread
    // that decodes them; it ends first.
    std::shared_ptr<art::PicturePreload> pictures_;
    std::unique_ptr<WarmUp> warmUp_;
    UpdateStatus& status_;
    QuestionSink& questions_;
    WorkerRunner& worker_;
    std::shared_ptr<ReachabilityProbe> probe_;
    std::string pingHost_;
    std::optional<std::string> screenshot_;
    const std::atomic<int>& interrupts_;
    std::function<bool()> saveAllModified_;
    std::function<void()> reloadSettings_;
    ReleaseIdentity release_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<DownloadReportKey> reportKey_;
    std::shared_ptr<WindowQuestion> question_;
    ScreenshotMoment screenshotMoment_;
};

// Whether a window can open here: a display server answers, or Qt was told
// to use a platform that needs none (offscreen, say).
bool WindowCanOpen();

// What main() hands the start-up in a launcher built with the window.
WindowSupport LauncherWindowSupport();

}  // namespace launcher
