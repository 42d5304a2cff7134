/*
 * Checks the size, layout and results of a modal message dialog. Size tests only construct the
 * dialog and compare its geometry with font metrics, without running it. Result tests queue an
 * answer first and then enter the dialog's blocking loop, where the queued answer presses a button
 * or key and so lets the call return.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/window/dialog/MessageDialog.h"
#include "app/window/dialog/MessageEdit.h"
#include "core/locale/Localizer.h"

namespace launcher {
namespace {

QString Words(int count) {
    QStringList words;
    for (int i = 0; i < count; ++i) words << "word";
    return words.join(' ');
}

TEST(MessageDialogTest, SizesItselfToTheMessage) {
    const QFontMetrics metrics(QApplication::font());
    const int lineHeight = metrics.height();
    struct Case {
        const char* what;
        QString message;
        int limit;
        int width;
        int minLines;
        int maxLines;
    };
    // The expected width is the text plus 250, room for two buttons of 120 with 5 beside each, and
    // it stops at the limit. "\r\n" counts as one break, and a broken message is measured as if
    // its lines were joined by spaces.
    const Case cases[] = {
        {"short: the text and two buttons' room", "Connection lost", 800,
         metrics.horizontalAdvance("Connection lost") + 250, 1, 1},
        {"empty", "", 800, 250, 1, 1},
        {"line breaks: one line wide, several high", "First line\r\nsecond line\nthird", 800,
         metrics.horizontalAdvance("First line second line third") + 250, 3, 3},
        {"wider than the limit: wrapped at it", Words(400), 800, 800, 2, 1000},
        {"a narrower limit", Words(100), 300, 300, 2, 1000},
    };
    for (const Case& c : cases) {
        MessageDialog dialog(nullptr, "Caption", c.message, "Retry", c.limit);
        const int width = dialog.width();
        EXPECT_EQ(width, c.width) << c.what;
        // The 50 pixels outside the text: buttons start 15 below the text height and are 30 high,
        // which leaves 5 under them.
        const int textHeight = dialog.height() - 50;
        EXPECT_EQ(textHeight % lineHeight, 0) << c.what;
        EXPECT_GE(textHeight / lineHeight, c.minLines) << c.what;
        EXPECT_LE(textHeight / lineHeight, c.maxLines) << c.what;
        EXPECT_EQ(dialog.MessageView()->geometry(), QRect(0, 5, width, textHeight + 5)) << c.what;
        // At a width of 800 the exit button starts at x = 675 and the second one at 550, so they
        // sit 5 apart.
        EXPECT_EQ(dialog.ExitButton()->geometry(), QRect(width - 125, textHeight + 15, 120, 30)) << c.what;
        EXPECT_EQ(dialog.SecondButton()->geometry(), QRect(width - 250, textHeight + 15, 120, 30)) << c.what;
        EXPECT_EQ(dialog.pos(), QPoint(0, 0)) << c.what;
        EXPECT_EQ(dialog.windowTitle(), "Caption") << c.what;
    }
}

TEST(MessageDialogTest, LongTextGrowsOneLinePerWrappedLine) {
    const int lineHeight = QFontMetrics(QApplication::font()).height();
    MessageDialog shorter(nullptr, "", Words(300), "Retry");
    MessageDialog longer(nullptr, "", Words(600), "Retry");
    const int extraLines = (longer.height() - shorter.height()) / lineHeight;
    EXPECT_GT(extraLines, 0);
    // The division above drops any remainder, so this holds only if the growth is a whole number
    // of lines.
    EXPECT_EQ(longer.height() - shorter.height(), extraLines * lineHeight);
    EXPECT_EQ(longer.MessageView()->toPlainText(), Words(600));
}

// The answer has to be queued before Run, which blocks; the zero timer fires once the dialog's
// loop handles events.
int RunAnswering(MessageDialog& dialog, std::function<void()> answer) {
    QTimer::singleShot(0, &dialog, answer);
    return dialog.Run();
}

// One dialog is run three times, so a result must not carry over from the run before: exit gives
// 8, the second button 4 and Escape 2.
TEST(MessageDialogTest, ResultsOfTheButtonsAndEscape) {
    MessageDialog dialog(nullptr, "Caption", "Message", "OK");
    EXPECT_EQ(dialog.ExitButton()->text().toStdString(), getL("Exit"));
    EXPECT_EQ(dialog.SecondButton()->text().toStdString(), getL("OK"));
    EXPECT_EQ(RunAnswering(dialog, [&] { dialog.ExitButton()->click(); }), 8);
    EXPECT_EQ(RunAnswering(dialog, [&] { dialog.SecondButton()->click(); }), 4);
    EXPECT_EQ(RunAnswering(dialog,
                           [&] {
                               QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                               QApplication::sendEvent(&dialog, &escape);
                           }),
              2);
}

TEST(MessageDialogTest, ShowMessageDialogAsksRetryOrExit) {
    QString secondText;
    // The dialog is created inside the call under test, so the timer finds it as the active modal
    // widget. The button text is copied out while the dialog is open.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        secondText = dialog->SecondButton()->text();
        dialog->SecondButton()->click();
    });
    EXPECT_EQ(ShowMessageDialog(nullptr, "Caption", "Try again?"), 4);
    EXPECT_EQ(secondText.toStdString(), getL("Retry"));
}

}  // namespace
}  // namespace launcher
