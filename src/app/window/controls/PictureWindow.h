#pragma once
// A child window that only shows a picture at its top-left corner (the news
// view's loading overlay).

#include <QImage>
#include <QString>
#include <QWidget>

namespace launcher {

class PictureWindow : public QWidget {
    Q_OBJECT

public:
    // Starts at the picture's size; the owner places and sizes it.
    PictureWindow(QImage picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace launcher
