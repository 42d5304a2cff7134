#pragma once
// The download-report switch as the settings dialog shows it: a check-box
// frame and white text on black, drawn by hand so it matches the dialog's
// picture in every style. It shows the switch; a click only tells its owner.

#include <QAbstractButton>
#include <QRect>
#include <functional>

namespace launcher {

class DownloadReportBox : public QAbstractButton {
    Q_OBJECT

public:
    // `switchOn` is read at every paint, so the mark follows the switch however it changed.
    DownloadReportBox(std::function<bool()> switchOn, QWidget* parent);

    // Where the check-box frame and the text go in a box of `area`, with the
    // style's check-box size `mark`: the frame leftmost, vertically centred;
    // the text after it and a gap on each side, two pixels down.
    static QRect MarkRect(const QRect& area, int mark);
    static QRect TextRect(const QRect& area, int mark);

    int MarkSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> switchOn_;
};

}  // namespace launcher
