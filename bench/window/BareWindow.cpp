// The reference of the window benchmark: a bare Qt window of the launcher's
// size, frameless, painted black, reporting its first paint as the launcher
// does.
#include <QApplication>
#include <QPainter>
#include <QWidget>
#include <cstdio>

#include "platform/ProcessClock.h"

namespace {

class BareWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::black);
        if (reported_) return;
        reported_ = true;
        if (std::optional<double> elapsed = launcher::platform::MillisecondsSinceProcessStart()) {
            std::printf("first-paint-ms %.1f\n", *elapsed);
            std::fflush(stdout);
        }
    }

private:
    bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setFixedSize(720, 540);
    window.show();
    return application.exec();
}
