#include "app/window/WindowFrontEnd.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include "app/launcher/DesktopEntry.h"
#include "app/window/DisplayLoss.h"
#include "app/window/GameLaunch.h"
#include "app/window/MainWindow.h"
#include "app/window/ScreenshotMoment.h"
#include "app/window/WarmUp.h"
#include "app/window/art/PicturePreload.h"
#include "app/window/dialog/MessageDialog.h"
#include "app/window/dialog/WindowQuestion.h"
#include "app/window/settings/SettingsDialog.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/UpdateStatus.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"
#include "core/trace/Log.h"
#include "core/update/ReachabilityProbe.h"
#include "core/update/UpdateWorker.h"
#include "platform/FileSystem.h"
#include "platform/PlayerSession.h"

namespace launcher {
namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

WindowServices LauncherServices(UpdateStatus& status, WorkerRunner& worker, std::shared_ptr<ReachabilityProbe> probe,
                                std::string pingHost, std::function<void()> reloadSettings) {
    WindowServices services;
    services.snapshot = [&status] { return status.Snapshot(); };
    services.setCancel = [&status](bool cancel) { status.SetCancel(cancel); };
    services.restartWorker = [&status, &worker, reloadSettings = std::move(reloadSettings)] {
        // The old run's completed state would stand until the new run's first
        // state, a pause and two requests later; and a new run that is done
        // before the window's next look would never be told from the old one.
        status.SetState(QUEUED_FOR_CHECKING, -1);
        worker.RestartUpdateThread(reloadSettings);
    };
    services.settingsLoads = [] { return SettingsSnapshot().loadCount; };
    services.workerRunning = [&worker] { return worker.UpdateThreadRunning(); };
    services.takeErrorReport = [&status] { return status.Errors().Take(); };
    services.probeReachability = [probe = std::move(probe), host = std::move(pingHost)](bool failed) {
        if (failed)
            probe->Request(host);
        else
            probe->Forget();
    };
    services.startGame = &StartClientOfCurrentSettings;
    // Modal: the dialog's own event loop keeps the window's status timer running.
    services.openSettings = [](QWidget* owner) { CSettingsDialog(owner).exec(); };
    return services;
}

namespace {

// The window's pixels as the display shows them where there is a display;
// drawn afresh elsewhere (offscreen).
QPixmap WindowPicture(QWidget* window) {
    if (QGuiApplication::platformName() == "xcb" && window->screen()) {
        QPixmap shot = window->screen()->grabWindow(window->winId());
        if (!shot.isNull()) return shot;
    }
    return window->grab();
}

}  // namespace

DownloadReportKey::DownloadReportKey(QWidget* window) : window_(window) {}

bool DownloadReportKey::eventFilter(QObject* watched, QEvent* event) {
    // Seen where it reaches a window: an unhandled key then travels from the
    // focused widget up through its parents, and each step would flip the
    // switch again.
    if (event->type() == QEvent::KeyPress && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers held = key->modifiers();
        if (key->key() == Qt::Key_F && !key->isAutoRepeat() && (held & Qt::ControlModifier) &&
            (held & Qt::AltModifier)) {
            SetDownloadReport(!DownloadReportEnabled());
            window_->update();
        }
    }
    return QObject::eventFilter(watched, event);
}

WindowFrontEnd::WindowFrontEnd(const FrontEndStart& start)
    : programName_(platform::FileNameOf(platform::ExecutablePath())),
      status_(start.status),
      questions_(start.questions),
      worker_(start.worker),
      probe_(std::make_shared<ReachabilityProbe>(start.status)),
      pingHost_(SettingsSnapshot().endpoints.pingHost),
      screenshot_(start.line.screenshot),
      interrupts_(start.interrupts),
      saveAllModified_(start.saveAllModified),
      reloadSettings_(start.reloadSettings),
      release_(start.release) {
    TRACE_FUNCTION();
    // Qt sees only the program name: the launcher's own options are not Qt's.
    argv_ = {programName_.data(), nullptr};
    // Read while the application below connects to the display, which
    // mostly waits on the display server. Qt takes the first thread that asks
    // for its thread data for the main thread: this one asks first.
    QThread::currentThread();
    pictures_ = std::make_shared<art::PicturePreload>(art::FirstPictures());
    warmUp_ = std::make_unique<WarmUp>(std::vector<std::function<void()>>{
        ReadFontConfiguration, [pictures = pictures_.get()] { pictures->Decode(); }});
    // No shared OpenGL contexts: asking for them brings up OpenGL before the
    // first paint, which costs the window's start-up time and memory; the news
    // page's engine draws without the GPU and needs none.
    application_ = std::make_unique<QApplication>(argc_, argv_.data());
    // Every title Qt makes, and the desktop's match of the window to the
    // installed entry (the Wayland application id).
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(kProductName));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopId));
    // The window hidden in the tray is no reason to end when a message box closes.
    QApplication::setQuitOnLastWindowClosed(false);
}

WindowFrontEnd::~WindowFrontEnd() {
    question_.reset();
    window_.reset();
}

bool WindowFrontEnd::Show() {
    TRACE_FUNCTION();
    // Once the thread has ended, every picture it decodes is there.
    warmUp_.reset();
    WindowServices services = LauncherServices(status_, worker_, probe_, pingHost_, reloadSettings_);
    services.release = release_;
    services.picture = [pictures = std::move(pictures_)](const QString& path) { return pictures->Take(path); };
    window_ = std::make_unique<MainWindow>(std::move(services));
    question_ = std::make_shared<WindowQuestion>(window_.get());
    questions_.Install(question_);
    reportKey_ = std::make_unique<DownloadReportKey>(window_.get());
    application_->installEventFilter(reportKey_.get());
    QObject::connect(window_.get(), &MainWindow::Closed, application_.get(), &QCoreApplication::quit);
    WatchTicks();
    window_->show();
    // Painted before anything else happens, such as the running-client question.
    QCoreApplication::processEvents();
    return true;
}

void WindowFrontEnd::WatchTicks() {
    QObject::connect(window_.get(), &MainWindow::Ticked, window_.get(), [this](int state) {
        if (interrupts_ > 0) {
            // Ctrl+C or the session's end: no question, the update stops.
            status_.SetCancel(true);
            window_->CloseNow();
            return;
        }
        if (!screenshot_) return;
        const NewsView* news = window_->News();
        if (screenshotMoment_.Tick(state == UPDATE_COMPLETED, !news || NewsSettled(*news))) SaveScreenshot();
    });
}

void WindowFrontEnd::SaveScreenshot() {
    TRACE_FUNCTION();
    if (!WindowPicture(window_.get()).save(Text(*screenshot_), "PNG")) {
        LogLine("launcher: cannot save the screenshot to " + *screenshot_);
    }
    window_->CloseNow();
}

int WindowFrontEnd::Ask(const std::string& caption, const std::string& message, const std::string& secondKey) {
    return ShowMessageDialog(window_.get(), Text(caption), Text(message), Text(secondKey));
}

void WindowFrontEnd::ShowError(const std::string& message) {
    QMessageBox::critical(window_.get(), QGuiApplication::applicationDisplayName(), Text(message));
}

void WindowFrontEnd::Restore() {
    // The request comes on the listener's thread; the window lives on this one.
    QMetaObject::invokeMethod(
        application_.get(),
        [this] {
            LogLine("launcher: another start asked for the window; showing it");
            if (window_) window_->RestoreFromTray();
        },
        Qt::QueuedConnection);
}

int WindowFrontEnd::Run() {
    TRACE_FUNCTION();
    window_->StartStatusTimer();
    {
        DisplayLossGuard displayLoss([this] {
            if (saveAllModified_) saveAllModified_();
        });
        QApplication::exec();
    }
    // Nobody can answer a question any more: a worker still asking gets Exit.
    questions_.Install(nullptr);
    question_->AnswerOpenQuestionsWithExit();
    application_->removeEventFilter(reportKey_.get());
    // The tray icon leaves with the window.
    window_.reset();
    return 0;
}

bool WindowCanOpen() {
    // QT_QPA_PLATFORM names Qt's platform, possibly with options and fallbacks.
    const QString platformName = qEnvironmentVariable("QT_QPA_PLATFORM").section(';', 0, 0).section(':', 0, 0);
    if (!platformName.isEmpty() && platformName != "xcb" && !platformName.startsWith("wayland")) return true;
    return platform::DisplayServerReachable();
}

WindowSupport LauncherWindowSupport() {
    return WindowSupport{&WindowCanOpen,
                         [](const FrontEndStart& start) { return std::make_unique<WindowFrontEnd>(start); }};
}

}  // namespace launcher
