#pragma once
// The update's progress on the window's taskbar or dock entry, through the
// desktop's launcher-entry signal on the session bus
// (com.canonical.Unity.LauncherEntry, which the common docks and taskbars
// read). Without a session bus nothing is sent and nothing fails.

#include <QString>

namespace launcher {

class TaskbarProgress {
public:
    // `desktopId`: the file name of the desktop entry the launcher is
    // installed under: docks show the progress on that entry's button only.
    explicit TaskbarProgress(QString desktopId);

    bool Available() const { return available_; }
    // `value` out of `total`; sent only when it changes, as docks redraw on every signal.
    void SetProgress(int value, int total);

private:
    QString appUri_;
    bool available_ = false;
    int lastValue_ = -1;
};

}  // namespace launcher
