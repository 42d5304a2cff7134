#pragma once
// The launcher's only top-level window: 720 x 540, frameless, dragged by its
// top strip. Twice a second it polls the worker and shows the state (status
// text and bar, buttons, tray tip, taskbar progress, the error report once);
// it routes Play, Check update, settings, minimise and close.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/release/ReleaseTrust.h"

#include "app/window/GameLaunch.h"
#include "core/status/UpdateStatus.h"

namespace launcher {

class CuteButton;
class FineProgress;
class GameWatch;
class NewsView;
class TaskbarProgress;
class TrayIcon;

// What the window needs from the rest of the launcher; the front end gives
// the real ones, tests their own.
struct WindowServices {
    std::function<StatusSnapshot()> snapshot;
    std::function<void(bool cancel)> setCancel;
    // Check update: stops the worker and starts a new one; returns at once.
    // The old run's state is no longer published when it returns.
    std::function<void()> restartWorker;
    // How often the settings have been loaded: Check update loads them again
    // before its run, and the window then shows what they name. Not set: never.
    std::function<unsigned()> settingsLoads;
    // A worker runs or is being restarted.
    std::function<bool()> workerRunning;
    // Returns the error report and empties it.
    std::function<std::string()> takeErrorReport;
    // Called on every tick: while the update has failed, whether the internet
    // answers is to be found out in the background; otherwise the verdict is
    // forgotten.
    std::function<void(bool failed)> probeReachability;
    // Play: starts the game client; null when it could not be started.
    std::function<std::unique_ptr<StartedGame>()> startGame;
    std::function<void(QWidget* owner)> openSettings;
    // The keys and release format the launcher trusts; the news is checked with them.
    ReleaseIdentity release = BuiltInReleaseIdentity();
    // The picture at a resource path; art::LoadPicture when not set.
    std::function<QImage(const QString& path)> picture;
};

class MainWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 540;
    static constexpr int kStatusPeriodMs = 500;
    // The strip the window is dragged by.
    static constexpr QRect kDragStrip{0, 0, 640, 96};

    explicit MainWindow(WindowServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    void StartStatusTimer();
    // One poll of the worker: what the status timer does.
    void Tick();

    void Play();
    void CheckUpdate();
    // Hidden into the tray when there is one, otherwise minimised.
    void Minimise();
    // While the game runs: hidden into the tray at once, or minimised where
    // there is no tray.
    void AwayForTheGame();
    // Back from the tray or the taskbar, in front, with the news loaded again.
    void RestoreFromTray();
    // The close button, the tray's Exit and the window manager's close:
    // asks first while an update runs.
    void RequestClose();
    // Closes without asking.
    void CloseNow();

    CuteButton* PlayButton() const { return play_; }
    CuteButton* CheckButton() const { return check_; }
    CuteButton* SettingsButton() const { return settings_; }
    CuteButton* MinimiseButton() const { return minimise_; }
    CuteButton* CloseButton() const { return close_; }
    FineProgress* Progress() const { return progress_; }
    QWidget* NewsArea() const;
    NewsView* News() const { return news_; }
    TrayIcon* Tray() const { return tray_; }
    // Where the server line was drawn last; nothing when it was not drawn.
    std::optional<QRect> ServerLineRect() const { return serverLine_; }

signals:
    // After every tick, with the state it showed.
    void Ticked(int state);
    void Closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go round the window's own buttons only.
    bool focusNextPrevChild(bool next) override;

private:
    QImage Picture(const QString& path) const;
    // In the order Tab reaches them.
    std::vector<CuteButton*> TabOrder() const;
    void CreateControls();
    void PlaceInScreenCentre();
    void FollowSettingsReload();
    void IntoTheTray();
    void FitProgressBeforeCheckUpdate();
    void ShowErrorReport();
    void DrawServerLine(QPainter& painter);
    void ShowError(const QString& text);
    void OnGameEnded(int exitCode, bool failedAtOnce);

    WindowServices services_;
    QImage background_;
    CuteButton* minimise_ = nullptr;
    CuteButton* close_ = nullptr;
    FineProgress* progress_ = nullptr;
    CuteButton* play_ = nullptr;
    CuteButton* check_ = nullptr;
    CuteButton* settings_ = nullptr;
    NewsView* news_ = nullptr;
    TrayIcon* tray_ = nullptr;
    std::unique_ptr<TaskbarProgress> taskbar_;
    GameWatch* gameWatch_ = nullptr;
    QTimer statusTimer_;
    std::optional<QRect> serverLine_;
    bool closing_ = false;
    bool askingToClose_ = false;
    // The state published when Check update was pressed, while the restart
    // it asked for has not published one of its own.
    std::optional<int> restartFrom_;
    std::optional<unsigned> shownSettingsLoads_;
};

}  // namespace launcher
