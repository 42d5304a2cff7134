/*
 * Sizes a modal box around its message and turns the way the box ends into a result code. The
 * constructor creates the children first, because LayOut measures with the message view's font and
 * asks that view for its line count. The buttons and reject() all end in done(), and exec() hands
 * that value back through Run().
 */
#include "app/window/dialog/MessageDialog.h"

#include <QFontMetrics>
#include <QPalette>
#include <QPushButton>

#include "app/window/dialog/MessageEdit.h"
#include "core/locale/Localizer.h"
#include "core/status/UserQuestion.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr int kButtonStep = 125;
constexpr QSize kButton(120, 30);
constexpr int kButtonCount = 2;
// The edit starts 5 pixels down; the buttons sit 15 below the text, and the
// client area ends 50 below it.
constexpr int kEditTop = 5;
constexpr int kButtonGap = 15;
constexpr int kBottomSpace = 50;

QString Localised(const QString& key) { return QString::fromStdString(getL(key.toStdString())); }

}  // namespace

MessageDialog::MessageDialog(QWidget* owner, const QString& caption, const QString& message, const QString& secondKey,
                             int widthLimit)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      exitButton_(new QPushButton(Localised("Exit"), this)),
      secondButton_(new QPushButton(Localised(secondKey), this)),
      messageView_(new MessageEdit(message, this)) {
    TRACE_FUNCTION();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    setPalette(colours);
    setAutoFillBackground(true);
    setModal(true);
    connect(exitButton_, &QPushButton::clicked, this, [this] { done(kDialogExit); });
    connect(secondButton_, &QPushButton::clicked, this, [this] { done(kDialogRetry); });
    // A negative limit selects the default width.
    LayOut(message, widthLimit < 0 ? kDefaultWidthLimit : widthLimit);
    setWindowTitle(caption);
}

void MessageDialog::SetFirstKey(const QString& key) { exitButton_->setText(Localised(key)); }

void MessageDialog::LayOut(const QString& message, int widthLimit) {
    TRACE_FUNCTION();
    const QFontMetrics metrics(messageView_->font());
    QString oneLine = MessageLines(message);
    oneLine.replace('\n', ' ');
    const int measured = metrics.horizontalAdvance(oneLine);
    const int lineHeight = metrics.height();
    // The limit is compared with the text alone: a message 300 wide gets 300 + 125 * 2 = 550, one
    // 900 wide gets the default limit of 800 and wraps.
    const int textWidth = measured < widthLimit ? measured + kButtonStep * kButtonCount : widthLimit;
    const int textHeight = messageView_->WrapToWidth(textWidth) * lineHeight;

    // The window manager draws the frame outside the client area, so the
    // client area gets the text's width and the buttons end 5 pixels from its edge.
    setFixedSize(textWidth, textHeight + kBottomSpace);
    move(0, 0);
    messageView_->setGeometry(0, kEditTop, textWidth, textHeight + kEditTop);
    // Placed from the right edge leftwards: at a width of 550 Exit starts at 425 and ends at 545,
    // and the second button starts at 300.
    int left = textWidth - kButtonStep;
    for (QPushButton* button : {exitButton_, secondButton_}) {
        button->setGeometry(QRect(QPoint(left, textHeight + kButtonGap), kButton));
        left -= kButtonStep;
    }
}

int MessageDialog::Run() {
    TRACE_FUNCTION();
    return exec();
}

// QDialog sends Escape and a window close here; a code of its own keeps a dismissal apart from
// both buttons.
void MessageDialog::reject() { done(kDialogDismissed); }

int ShowMessageDialog(QWidget* owner, const QString& caption, const QString& message, const QString& secondKey) {
    TRACE_FUNCTION();
    MessageDialog dialog(owner, caption, message, secondKey);
    return dialog.Run();
}

}  // namespace launcher
