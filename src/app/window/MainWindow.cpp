#include "app/window/MainWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <array>

#include "app/launcher/DesktopEntry.h"
#include "app/window/AfterFirstPaint.h"
#include "app/window/FirstPaintReport.h"
#include "app/window/GameLaunch.h"
#include "app/window/GameWatch.h"
#include "app/window/MessageHub.h"
#include "app/window/StatusView.h"
#include "app/window/TaskbarProgress.h"
#include "app/window/TrayIcon.h"
#include "app/window/art/Art.h"
#include "app/window/controls/CuteButton.h"
#include "app/window/controls/DragBand.h"
#include "app/window/controls/FineProgress.h"
#include "app/window/dialog/MessageDialog.h"
#include "app/window/news/NewsEngineLoader.h"
#include "app/window/news/NewsView.h"
#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/status/LocalizedFormat.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"
#include "core/trace/ErrorReport.h"

namespace launcher {
namespace {

// The label colours of Play and Check update per frame: normal, hover,
// pressed, disabled.
const std::array<QColor, 4> kLabelColours = {QColor(0xC3, 0xC3, 0xC3), QColor(0xFF, 0xFF, 0xFF),
                                             QColor(0xE1, 0xE1, 0xE1), QColor(0x46, 0x46, 0x46)};
const QColor kServerLineColour(0xFF, 0xFF, 0xFF);
constexpr int kBarMaximum = 255;
// The least room between a label button and the window's edge or the next button.
constexpr int kLabelMargin = 6;
// Between the status bar's end and Check update.
constexpr int kBarGap = 15;

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }
QString Localised(const char* key) { return Text(getL(key)); }
QString ProductName() { return QString::fromUtf8(kProductName); }

void Apply(ButtonChange change, QWidget* button) {
    if (change == ButtonChange::kEnable) button->setEnabled(true);
    if (change == ButtonChange::kDisable) button->setEnabled(false);
}

CuteButton* SmallButton(QImage picture, QRect place, QWidget* parent) {
    auto* button = new CuteButton(std::move(picture), QString(), kLabelColours, 0, parent);
    button->setGeometry(place);
    return button;
}

// Created disabled: the first completed state enables it.
CuteButton* LabelButton(QImage picture, const QString& labelKey, QPoint place, int labelWidth, QWidget* parent) {
    auto* button = new CuteButton(std::move(picture), labelKey, kLabelColours, labelWidth, parent);
    button->setGeometry(QRect(place, QSize(32 + labelWidth, 32)));
    button->setEnabled(false);
    return button;
}

}  // namespace

MainWindow::MainWindow(WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint),
      services_(std::move(services)),
      background_(Picture(art::kBackground)) {
    TRACE_FUNCTION();
    setFixedSize(kWidth, kHeight);
    setWindowTitle(ProductName());
    setWindowIcon(art::ApplicationIcon([this](const QString& path) { return Picture(path); }));
    PlaceInScreenCentre();
    CreateControls();
    new DragBand(this, kDragStrip);
    // The window's first layout: the overlay in place, then the news page.
    news_->LayoutOverlay();
    news_->OnInitialUpdate();
    LoadNewsEngineAfterFirstPaint(*this, *news_);
    tray_ = new TrayIcon(windowIcon(), ProductName(), this);
    connect(tray_, &TrayIcon::RestoreRequested, this, &MainWindow::RestoreFromTray);
    connect(tray_, &TrayIcon::ExitRequested, this, &MainWindow::RequestClose);
    // Both talk to the desktop over the session bus: the window shows first.
    RunAfterFirstPaint(*this, this, [this] {
        tray_->Install();
        taskbar_ = std::make_unique<TaskbarProgress>(QString::fromStdString(DesktopEntryFileName()));
    });
    connect(&statusTimer_, &QTimer::timeout, this, &MainWindow::Tick);
    gameWatch_ = new GameWatch(this);
    connect(gameWatch_, &GameWatch::Ended, this, &MainWindow::OnGameEnded);
}

MainWindow::~MainWindow() = default;

void MainWindow::CreateControls() {
    minimise_ = SmallButton(Picture(art::kMinimise), QRect(665, 11, 19, 19), this);
    close_ = SmallButton(Picture(art::kClose), QRect(690, 11, 19, 19), this);
    progress_ = new FineProgress(Picture(art::kProgress), this);
    progress_->setGeometry(10, 493, 445, 25);
    // 40 and 100 pixels are reserved for the labels until the buttons have
    // measured them at their first paint.
    play_ = LabelButton(Picture(art::kPlay), "Play", QPoint(620, 489), 40, this);
    check_ = LabelButton(Picture(art::kCheck), "CheckUpdate", QPoint(470, 489), 100, this);
    // Labels in every language are drawn whole: Play grows towards the
    // window's edge, Check update towards Play and then to the left.
    play_->LetLabelGrow([] { return kWidth - kLabelMargin; });
    check_->LetLabelGrow([this] { return play_->x() - kLabelMargin; });
    // Where Check update's label takes room to the left, the bar gives way.
    check_->installEventFilter(this);
    settings_ = SmallButton(Picture(art::kSettings), QRect(640, 11, 19, 19), this);
    settings_->SetAccessibleKey("Settings");
    minimise_->SetAccessibleKey("Minimise");
    close_->SetAccessibleKey("Close");
    for (std::size_t i = 1; i < TabOrder().size(); ++i) setTabOrder(TabOrder()[i - 1], TabOrder()[i]);
    NewsViewHooks newsHooks = NewsViewHooks::Real(services_.release);
    newsHooks.picture = [this](const QString& path) { return Picture(path); };
    news_ = new NewsView(std::move(newsHooks), this);

    connect(minimise_, &QAbstractButton::clicked, this, &MainWindow::Minimise);
    connect(close_, &QAbstractButton::clicked, this, &MainWindow::RequestClose);
    connect(play_, &QAbstractButton::clicked, this, &MainWindow::Play);
    connect(check_, &QAbstractButton::clicked, this, &MainWindow::CheckUpdate);
    connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (services_.openSettings) services_.openSettings(this);
    });
}

QWidget* MainWindow::NewsArea() const { return news_; }

QImage MainWindow::Picture(const QString& path) const {
    return services_.picture ? services_.picture(path) : art::LoadPicture(path);
}

void MainWindow::PlaceInScreenCentre() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

void MainWindow::StartStatusTimer() { statusTimer_.start(kStatusPeriodMs); }

void MainWindow::Tick() {
    TRACE_FUNCTION();
    FollowSettingsReload();
    const StatusSnapshot status = services_.snapshot();
    // A restart is under way until the new run has published a state of its
    // own, or has ended: until then the state shown is the old run's.
    if (restartFrom_ && (status.state != *restartFrom_ || !services_.workerRunning())) restartFrom_.reset();
    const StatusView view = MapStatus(status, ButtonStates{play_->isEnabled(), check_->isEnabled()}, kProductName,
                                      restartFrom_.has_value());
    Apply(view.play, play_);
    Apply(view.check, check_);
    if (!view.known) {
        emit Ticked(status.state);
        return;
    }
    if (view.closeWindow) {
        CloseNow();
        return;
    }
    progress_->SetText(Text(view.text));
    progress_->SetPosition(view.barPosition);
    if (taskbar_) taskbar_->SetProgress(view.taskbarValue, kBarMaximum);
    tray_->SetTip(Text(view.trayTip));
    services_.probeReachability(view.probeReachability);
    if (view.setCancel) services_.setCancel(true);
    emit Ticked(status.state);
    if (view.showErrorReport) ShowErrorReport();
}

void MainWindow::FollowSettingsReload() {
    if (!services_.settingsLoads) return;
    const unsigned loads = services_.settingsLoads();
    const bool reloaded = shownSettingsLoads_ && loads != *shownSettingsLoads_;
    shownSettingsLoads_ = loads;
    if (!reloaded) return;
    // The server may be back, or name other servers and another news page:
    // the news page loads afresh, the server line and the texts are drawn anew.
    MessageHub::Send(HubMessage::kNewsUrlUpdateChange);
    update();
}

void MainWindow::ShowErrorReport() {
    // Taken before the box opens: the ticks that run while it is open do not
    // show it again, and a new report gets a box of its own.
    const std::string report = services_.takeErrorReport();
    if (report.empty()) return;
    ShowError(Text(FormatErrorBox(report, services_.snapshot().errorCode)));
}

void MainWindow::ShowError(const QString& text) { QMessageBox::critical(this, ProductName(), text); }

void MainWindow::Play() {
    TRACE_FUNCTION();
    std::unique_ptr<StartedGame> game;
    const auto start = [&] {
        game = services_.startGame();
        return game != nullptr;
    };
    switch (LaunchGame(services_.snapshot().state, start)) {
    case LaunchOutcome::kStarted:
        gameWatch_->Follow(std::move(game));
        AwayForTheGame();
        break;
    case LaunchOutcome::kFailed: ShowError(Localised("FILEACCESS_ERROR_MSG")); break;
    case LaunchOutcome::kNotReady: break;
    }
}

void MainWindow::OnGameEnded(int exitCode, bool failedAtOnce) {
    TRACE_FUNCTION();
    // The player is back from the game, or never got into it.
    RestoreFromTray();
    if (failedAtOnce) ShowError(Text(FormatLocalized(getL("ClientFailedAtStart"), {static_cast<long long>(exitCode)})));
}

void MainWindow::CheckUpdate() {
    TRACE_FUNCTION();
    // The new run may start rewriting packs under a game started now.
    check_->setEnabled(false);
    play_->setEnabled(false);
    restartFrom_ = services_.snapshot().state;
    services_.restartWorker();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == check_ && event->type() == QEvent::Move) FitProgressBeforeCheckUpdate();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::FitProgressBeforeCheckUpdate() {
    const int room = check_->x() - kBarGap - progress_->x();
    progress_->resize(std::min(progress_->FrameSize().width(), room), progress_->height());
}

void MainWindow::Minimise() {
    TRACE_FUNCTION();
    IntoTheTray();
}

void MainWindow::AwayForTheGame() {
    TRACE_FUNCTION();
    IntoTheTray();
}

void MainWindow::IntoTheTray() {
    // Straight into the tray, not by way of the window manager's minimise:
    // a window that the manager iconified and Qt then withdrew was mapped
    // iconic again by the next restore (seen with openbox: the first click
    // on the tray icon after a minimise did nothing), and a client that
    // ends at once is back before the manager answers, whose late
    // "minimised" would hide the restored window for good.
    if (tray_ && tray_->Available()) {
        hide();
    } else {
        showMinimized();
    }
}

void MainWindow::RestoreFromTray() {
    TRACE_FUNCTION();
    // A window already in view is only brought to the front: a double click
    // on the icon restores twice, and the news page would load twice.
    const bool wasAway = isHidden() || isMinimized();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    if (wasAway) news_->LayoutPass();
}

void MainWindow::RequestClose() {
    TRACE_FUNCTION();
    const int state = services_.snapshot().state;
    if (state == UPDATE_COMPLETED || state == UPDATE_FAILED) {
        CloseNow();
        return;
    }
    // A second close while the question is open is answered by that question.
    if (askingToClose_) return;
    askingToClose_ = true;
    // The launcher's own question box, in the player's language throughout:
    // No on the right, where Exit stands in the other questions, Yes beside it.
    MessageDialog question(this, ProductName(), Localised("CANCEL_QUESTION_MSG"), "Yes");
    question.SetFirstKey("No");
    const int answer = question.Run();
    askingToClose_ = false;
    // The worker stops and publishes the cancelled state; the next tick closes the window.
    if (answer == kDialogRetry) services_.setCancel(true);
}

void MainWindow::CloseNow() {
    TRACE_FUNCTION();
    statusTimer_.stop();
    closing_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        // The window manager's close asks the same question as the close button.
        event->ignore();
        RequestClose();
        return;
    }
    event->accept();
    emit Closed();
}

void MainWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
    // Hidden, the window leaves the taskbar and lives in the tray. Without a
    // tray it stays minimised, so the player can always get it back.
    if (tray_ && tray_->Available()) {
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) hide();
        });
    }
}

std::vector<CuteButton*> MainWindow::TabOrder() const { return {settings_, minimise_, close_, check_, play_}; }

bool MainWindow::focusNextPrevChild(bool next) {
    // The news page would otherwise take Tab into its links, which do nothing.
    std::vector<CuteButton*> order = TabOrder();
    if (!next) std::reverse(order.begin(), order.end());
    auto current = std::find(order.begin(), order.end(), focusWidget());
    const std::size_t start = current == order.end() ? order.size() - 1 : std::size_t(current - order.begin());
    for (std::size_t step = 1; step <= order.size(); ++step) {
        CuteButton* candidate = order[(start + step) % order.size()];
        if (candidate->isEnabled() && candidate->isVisible()) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        RequestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (background_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPoint(0, 0), background_);
    // The label buttons draw over the new background. Their own repaints
    // reach this handler too, for their area only; those must not start
    // another round.
    const QRegion outsideButtons =
        event->region().subtracted(QRegion(play_->geometry())).subtracted(check_->geometry());
    if (!outsideButtons.isEmpty()) {
        play_->RefreshBackground();
        check_->RefreshBackground();
    }
    DrawServerLine(painter);
    // A language switch repaints the window; the tray's menu follows it here.
    tray_->Relabel();
    ReportFirstPaintOnce();
}

void MainWindow::DrawServerLine(QPainter& painter) {
    const LauncherSettings settings = SettingsSnapshot();
    const std::optional<std::string> text =
        ServerLineText(DownloadReportEnabled(), getL("Server"), settings.updateUrls, settings.currentUpdateUrl);
    if (!text) {
        serverLine_.reset();
        return;
    }
    const QString line = Text(*text);
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(line);
    serverLine_ = QRect(ServerLineLeft(width), kServerLineTop, width, metrics.height());
    painter.setPen(kServerLineColour);
    painter.setFont(font());
    painter.drawText(*serverLine_, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
}

}  // namespace launcher
