// The main window with a worker of the test's making: places and sizes, the
// status on every tick, the error box once per report, the buttons, the
// close question, the server line and Ctrl+Alt+F, minimising without a tray.

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "app/window/MessageHub.h"
#include "app/window/StatusView.h"
#include "app/window/TrayIcon.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/controls/CuteButton.h"
#include "app/window/controls/FineProgress.h"
#include "app/window/dialog/MessageDialog.h"
#include "app/window/dialog/MessageEdit.h"
#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "support/TempDir.h"

namespace launcher::testing {
namespace {

// Builds a window over a fake worker for each test. A test puts a state into worker_, ticks the
// window by hand and then reads the window's controls or the calls the worker recorded. Tests that
// need another language or a fresh window replace window_ with a new one over the same worker.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        window_ = std::make_unique<MainWindow>(worker_.Services());
    }
    void TearDown() override {
        // The window goes first, while worker_ still lives and before the settings it may read are
        // put back.
        window_.reset();
        ResetSettingsForTesting();
    }

    // Publishing has to come before the tick, because the tick is what carries the worker's state
    // into the controls. The checks can then follow directly, with no event loop. Progress stays
    // -1 for states that have no percentage to show.
    void TickWith(int state, int progress = -1) {
        worker_.Publish(state, progress);
        window_->Tick();
    }

    // Declared before window_, so that it is destroyed after it: the window works through this
    // object's Services().
    FakeWorker worker_;
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowTest, FramelessAndEveryControlAtItsPlace) {
    EXPECT_EQ(window_->size(), QSize(720, 540));
    EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window_->MinimiseButton()->geometry(), QRect(665, 11, 19, 19));
    EXPECT_EQ(window_->CloseButton()->geometry(), QRect(690, 11, 19, 19));
    EXPECT_EQ(window_->SettingsButton()->geometry(), QRect(640, 11, 19, 19));
    EXPECT_EQ(window_->Progress()->geometry(), QRect(10, 493, 445, 25));
    EXPECT_EQ(window_->NewsArea()->geometry(), QRect(6, 85, 708, 385));
    // The label buttons keep their corner and height; their width follows the label.
    EXPECT_EQ(window_->CheckButton()->geometry().topLeft(), QPoint(470, 489));
    EXPECT_EQ(window_->PlayButton()->geometry().topLeft(), QPoint(620, 489));
    EXPECT_EQ(window_->PlayButton()->height(), 32);
    // Nothing has been ticked yet, so there is no completed or failed state that would switch
    // these buttons on.
    EXPECT_FALSE(window_->PlayButton()->isEnabled());
    EXPECT_FALSE(window_->CheckButton()->isEnabled());
}

TEST_F(MainWindowTest, TickShowsTheStatusAndFollowsTheButtonRules) {
    TickWith(PATCH_EXTRACTING, 50);
    EXPECT_EQ(window_->Progress()->Text(), "Extracting patch for client: 50%");
    // The text gives the percentage of the current step, while the bar stands for the update as a
    // whole: 50% of extracting puts it at 86 + 21 = 107, and completion at 255.
    EXPECT_EQ(window_->Progress()->Position(), 86 + 21);
    EXPECT_FALSE(window_->PlayButton()->isEnabled());

    TickWith(UPDATE_COMPLETED);
    EXPECT_EQ(window_->Progress()->Position(), 255);
    EXPECT_TRUE(window_->PlayButton()->isEnabled());
    EXPECT_TRUE(window_->CheckButton()->isEnabled());

    // Idle and unknown states keep what the window showed, but not Play.
    TickWith(UPDATE_IDLE);
    // The bar still holds 255 from the completed tick before, while both buttons follow the new
    // state and go off.
    EXPECT_EQ(window_->Progress()->Position(), 255);
    EXPECT_FALSE(window_->PlayButton()->isEnabled());
    EXPECT_FALSE(window_->CheckButton()->isEnabled());

    // The tray tip follows the state too: queued has a text of its own, and the next state
    // replaces it with the plain title, so the queued text must not linger.
    TickWith(QUEUED_FOR_CHECKING);
    EXPECT_EQ(window_->Tray()->Tip(), "Preparation for downloading");
    TickWith(LAUNCHER_CHECKING);
    EXPECT_EQ(window_->Tray()->Tip(), "Ostrand Online");
}

TEST_F(MainWindowTest, FailureShowsItsReportOnceWithTheErrorCode) {
    // Answers and counts the boxes. It has to exist before the tick, since the box is opened by
    // the tick itself.
    BoxAnswerer boxes;
    worker_.status.errorReport = "(005) the download broke\n\ntrace";
    worker_.status.errorCode = 0x2a;
    TickWith(UPDATE_FAILED);
    TickWith(UPDATE_FAILED);
    EXPECT_EQ(boxes.Count(), 1);
    // The code is added on a line of its own after the report and written in hex, so 42 reads as
    // 0x2a.
    EXPECT_TRUE(boxes.LastText().endsWith("trace\n(Error 0x2a)")) << boxes.LastText().toStdString();
    EXPECT_TRUE(window_->CheckButton()->isEnabled());
    // The box is held back on the second tick, but the cancel flag is not: both failed ticks set
    // it, which gives two entries for one box.
    EXPECT_EQ(worker_.cancels, (std::vector<bool>{true, true}));

    // The state is the same as before and only the text differs, which is enough for the report to
    // count as new and open a second box.
    worker_.status.errorReport = "a second report";
    TickWith(UPDATE_FAILED);
    EXPECT_EQ(boxes.Count(), 2);
}

TEST_F(MainWindowTest, CheckUpdateRestartsAndWaitsForTheNewRun) {
    TickWith(UPDATE_FAILED);
    ASSERT_TRUE(window_->CheckButton()->isEnabled());
    window_->CheckButton()->click();
    EXPECT_EQ(worker_.restarts, 1);
    // The click itself switches the button off, without waiting for a tick, so a second click
    // cannot start another restart.
    EXPECT_FALSE(window_->CheckButton()->isEnabled());

    // The old failure is still published while the restart runs: the button
    // stays off and the flag the new run would see is left alone.
    worker_.cancels.clear();
    TickWith(UPDATE_FAILED);
    EXPECT_FALSE(window_->CheckButton()->isEnabled());
    EXPECT_TRUE(worker_.cancels.empty());

    // The new run failed too and has ended.
    worker_.running = false;
    TickWith(UPDATE_FAILED);
    EXPECT_TRUE(window_->CheckButton()->isEnabled());
}

// What the window's parts hear from the hub.
class HubListener : public QObject {
public:
    // There is no matching Unsubscribe, because the hub drops a subscriber when it is destroyed;
    // MessageHubTest checks that.
    HubListener() { MessageHub::Subscribe(this); }
    std::vector<HubMessage> heard;

protected:
    void customEvent(QEvent* event) override {
        // Other custom events can arrive here as well, so the type is compared first; the cast is
        // valid only for the hub's own event.
        if (event->type() == HubEvent::Type()) heard.push_back(static_cast<HubEvent*>(event)->Message());
    }
};

// The server was down at the start; Check update loaded the settings again
// before its run: the news page loads afresh, once per load.
TEST_F(MainWindowTest, SettingsLoadedAgainReloadTheNewsPageOnce) {
    HubListener listener;
    TickWith(UPDATE_FAILED);
    window_->CheckButton()->click();
    TickWith(QUEUED_FOR_CHECKING);
    // Neither the restart nor the queued state is a reason to reload the page. The message has to
    // wait for the load count to change.
    EXPECT_TRUE(listener.heard.empty());
    // Stands for the settings having been loaded again. The next tick sees a changed count and
    // sends the message; the tick after it sees the same count and sends nothing, hence exactly
    // one entry in the list.
    ++worker_.settingsLoads;
    TickWith(LAUNCHER_CHECKING);
    TickWith(UPDATE_COMPLETED);
    EXPECT_EQ(listener.heard, std::vector<HubMessage>{HubMessage::kNewsUrlUpdateChange});
    EXPECT_TRUE(window_->PlayButton()->isEnabled());
}

TEST_F(MainWindowTest, CheckUpdateAfterCompletionTakesPlayAwayUntilTheNewRunPublishes) {
    TickWith(UPDATE_COMPLETED);
    ASSERT_TRUE(window_->PlayButton()->isEnabled());
    window_->CheckButton()->click();
    EXPECT_EQ(worker_.restarts, 1);
    // Play goes off with the click, although the published state is still the completed one that
    // had enabled it.
    EXPECT_FALSE(window_->PlayButton()->isEnabled());
    // The old run's completion is still what is published.
    TickWith(UPDATE_COMPLETED);
    EXPECT_FALSE(window_->PlayButton()->isEnabled());
    EXPECT_FALSE(window_->CheckButton()->isEnabled());

    // A state other than the old completion shows that the new run has begun to publish. From here
    // on a completed state is the new run's own, and the next tick may enable Play again.
    TickWith(LAUNCHER_CHECKING);
    EXPECT_FALSE(window_->PlayButton()->isEnabled());
    TickWith(UPDATE_COMPLETED);
    EXPECT_TRUE(window_->PlayButton()->isEnabled());
    EXPECT_TRUE(window_->CheckButton()->isEnabled());
}

TEST_F(MainWindowTest, CancelledOrRestartingClosesTheWindow) {
    for (int state : {UPDATE_CANCELED, LAUNCHER_RESTARTING}) {
        // The previous round closed its window, so each state gets a fresh one. The spy is made
        // after it and dies at the end of the round, before the window it watches is replaced.
        window_ = std::make_unique<MainWindow>(worker_.Services());
        QSignalSpy closed(window_.get(), &MainWindow::Closed);
        window_->show();
        TickWith(state);
        EXPECT_EQ(closed.count(), 1) << state;
        EXPECT_FALSE(window_->isVisible()) << state;
    }
}

TEST_F(MainWindowTest, EveryCloseDuringAnUpdateAsksAndYesCancels) {
    QSignalSpy closed(window_.get(), &MainWindow::Closed);
    window_->show();
    TickWith(PATCH_DOWNLOADING, 10);
    {
        // Each answerer has its own block, so its count covers one way of closing and its answer
        // ends with it.
        BoxAnswerer no(QMessageBox::No);
        window_->CloseButton()->click();
        EXPECT_EQ(no.Count(), 1);
        EXPECT_EQ(no.LastText().toStdString(), getL("CANCEL_QUESTION_MSG"));
    }
    // Answering No must leave the worker alone: no flag is set, not even to false.
    EXPECT_TRUE(worker_.cancels.empty());
    {
        // So does the tray's Exit.
        BoxAnswerer no(QMessageBox::No);
        emit window_->Tray()->ExitRequested();
        EXPECT_EQ(no.Count(), 1);
    }
    {
        // And the window manager's close.
        BoxAnswerer yes(QMessageBox::Yes);
        window_->close();
        EXPECT_EQ(yes.Count(), 1);
    }
    // Yes only asks the worker to stop. The window refuses the close event, stays visible and
    // emits nothing until the worker reports UPDATE_CANCELED on a later tick.
    EXPECT_EQ(worker_.cancels, std::vector<bool>{true});
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(window_->isVisible());
    TickWith(UPDATE_CANCELED);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(MainWindowTest, CloseAfterTheUpdateAsksNothing) {
    for (int state : {UPDATE_COMPLETED, UPDATE_FAILED}) {
        window_ = std::make_unique<MainWindow>(worker_.Services());
        QSignalSpy closed(window_.get(), &MainWindow::Closed);
        BoxAnswerer boxes;
        // Published without a tick on purpose: this window has never ticked, so RequestClose can
        // know that the update is over only by asking the worker for its present state.
        worker_.Publish(state);
        window_->RequestClose();
        EXPECT_EQ(closed.count(), 1) << state;
        EXPECT_EQ(boxes.Count(), 0) << state;
    }
}

TEST_F(MainWindowTest, PlayStartsTheClientOnlyWhenCompletedAndShowsAFailure) {
    window_->show();
    TickWith(UPDATE_COMPLETED);
    worker_.Publish(PATCH_DOWNLOADING, 0);  // the state moved on before the click
    // The last tick saw a completed update, so the button is still enabled. Play() must look at
    // the worker's current state again, or the client would start in the middle of a download.
    window_->Play();
    EXPECT_EQ(worker_.gameStarts, 0);

    worker_.Publish(UPDATE_COMPLETED);
    // The worker still counts the attempt but reports that the start failed.
    worker_.startResult = false;
    {
        BoxAnswerer boxes;
        window_->PlayButton()->click();
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.LastText().toStdString(), getL("FILEACCESS_ERROR_MSG"));
    }
    // One start in total: the failed attempt just now. The earlier Play() never reached the
    // worker.
    EXPECT_EQ(worker_.gameStarts, 1);
    // After a failed start the window neither hides nor minimises, and Play stays on so that the
    // player can try again.
    EXPECT_TRUE(window_->isVisible());
    EXPECT_TRUE(window_->PlayButton()->isEnabled());
}

TEST_F(MainWindowTest, TheWindowComesBackWhenTheGameEnds) {
    window_->show();
    TickWith(UPDATE_COMPLETED);
    BoxAnswerer boxes;
    window_->PlayButton()->click();
    ASSERT_TRUE(window_->isMinimized());
    // The condition never holds, so this just runs the event loop for the full time, giving the
    // window's watch on the game a chance to bring it back too early.
    SpinUntil([] { return false; }, 600);
    EXPECT_TRUE(window_->isMinimized());  // still playing
    *worker_.gameExit = 0;
    // No tick is made here: the window notices the game's exit by itself from the event loop. The
    // wait ends as soon as it is restored.
    ASSERT_TRUE(SpinUntil([&] { return !window_->isMinimized(); }, 5000));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(boxes.Count(), 0);
}

// Status-notifier hosts report a left click only as a trigger; XEmbed hosts
// a double click as a trigger and a double click.
TEST_F(MainWindowTest, TheTrayIconRestoresOnASingleOrDoubleClickOnly) {
    // One row is one click as a host reports it: the activation reasons in the order they arrive,
    // and whether the window should be restored at the end.
    struct Click {
        std::vector<QSystemTrayIcon::ActivationReason> reasons;
        bool restores;
    } clicks[] = {
        {{QSystemTrayIcon::Trigger}, true},      {{QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}, true},
        {{QSystemTrayIcon::DoubleClick}, true},  {{QSystemTrayIcon::Context}, false},
        {{QSystemTrayIcon::MiddleClick}, false},
    };
    window_->show();
    for (const Click& click : clicks) {
        // Every round starts from a minimised window, or a click that does nothing would look like
        // one that restored it.
        window_->showMinimized();
        ASSERT_TRUE(window_->isMinimized());
        // For the row with a trigger and a double click both are delivered before the check, so
        // the second must not undo what the first did.
        for (auto reason : click.reasons) window_->Tray()->Activate(reason);
        EXPECT_EQ(!window_->isMinimized(), click.restores) << click.reasons.front();
        // Brings the window back after the rows that leave it minimised, so the next round starts
        // from the same place.
        window_->showNormal();
    }
}

TEST_F(MainWindowTest, TheTrayMenuFollowsALanguageSwitchAtOnce) {
    TempDir dir;
    WriteFile(dir / "Settings.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><VarnelOnline>"
              "<LauncherLanguage name=\"en\"><S key=\"Exit\" value=\"Exit\"/></LauncherLanguage>"
              "<LauncherLanguage name=\"ru\"><S key=\"Exit\" value=\"Выход\"/></LauncherLanguage>"
              "</VarnelOnline>");
    CLocalizer::instance().load((dir / "Settings.xml").string());
    CLocalizer::instance().setCurrentLanguage("en");
    // Built again after the texts are loaded, because the window from SetUp was made before they
    // existed.
    window_ = std::make_unique<MainWindow>(worker_.Services());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    ASSERT_EQ(window_->Tray()->Menu()->actions().at(0)->text(), "Exit");
    // What the settings dialog does on a pick.
    CLocalizer::instance().setCurrentLanguage("ru");
    // repaint() draws at once instead of queueing a paint, and no tick is run, so the menu has to
    // be right by the end of this call.
    window_->repaint();
    EXPECT_EQ(window_->Tray()->Menu()->actions().at(0)->text(), QString::fromUtf8("Выход"));
    // The localizer is one object for the whole process and TearDown does not touch it, so the
    // test clears it here for the tests that follow.
    CLocalizer::instance().ResetForTesting();
}

// In Russian every text of the window comes from the server's texts, the
// labels are drawn whole on one line, and the close question is the
// launcher's own box with the player's Yes and No.
TEST_F(MainWindowTest, InRussianLabelsAreWholeAndTheCloseQuestionSpeaksRussian) {
    TempDir dir;
    const std::string question =
        "Вы действительно "
        "хотите прервать "
        "обновление?";
    // Both the file below and the expected values come from these texts. The status text is a
    // printf pattern: %i takes the percentage and %% prints one percent sign.
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"Play", "Играть"},
        {"CheckUpdate", "Проверить обновление"},
        {"CANCEL_QUESTION_MSG", question},
        {"Yes", "Да"},
        {"No", "Нет"},
        {"PATCH_EXTRACTING_STATUS", "Распаковка: %i%%"},
    };
    std::string language = "<LauncherLanguage name=\"ru\">";
    for (const auto& [key, value] : texts) language += "<S key=\"" + key + "\" value=\"" + value + "\"/>";
    WriteFile(dir / "Settings.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><VarnelOnline>" + language +
                                        "</LauncherLanguage></VarnelOnline>");
    CLocalizer::instance().load((dir / "Settings.xml").string());
    CLocalizer::instance().setCurrentLanguage("ru");
    window_ = std::make_unique<MainWindow>(worker_.Services());
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    TickWith(PATCH_EXTRACTING, 40);
    window_->grab();
    window_->grab();  // the labels measured, the buttons placed

    const QFontMetrics metrics(window_->PlayButton()->font());
    for (CuteButton* button : {window_->PlayButton(), window_->CheckButton()}) {
        const QString label = QString::fromStdString(getL(button == window_->PlayButton() ? "Play" : "CheckUpdate"));
        // The width is the label's own advance plus a fixed 33 pixels, so a label that was cut or
        // wrapped would not match it.
        EXPECT_EQ(button->width(), 32 + 1 + metrics.horizontalAdvance(label)) << label.toStdString();
        // Leaves a margin at the window's right side: with a width of 720, a button's last pixel
        // column may be at most 714.
        EXPECT_LE(button->geometry().right(), 720 - 6) << label.toStdString();
    }
    EXPECT_LE(window_->CheckButton()->geometry().right(), window_->PlayButton()->x() - 6);
    // The status bar gives way to the long label, and takes its room back in English.
    EXPECT_LT(window_->CheckButton()->x(), 470);
    EXPECT_LE(window_->Progress()->geometry().right(), window_->CheckButton()->x() - 15);
    CLocalizer::instance().setCurrentLanguage("");
    window_->grab();
    window_->grab();
    // Back to the same 470 and 445 as in the first test: the places are worked out anew from the
    // labels, not shifted from the last ones.
    EXPECT_EQ(window_->CheckButton()->x(), 470);
    EXPECT_EQ(window_->Progress()->width(), 445);
    CLocalizer::instance().setCurrentLanguage("ru");
    window_->grab();
    window_->grab();

    // Filled in by the timer while the box is open and checked after it has closed.
    QString caption, yes, no, shown;
    QImage shot;
    // The close question is modal, so the click further down does not return until the box is
    // answered. The timer therefore has to be started first; it fires inside the box's own event
    // loop, reads the texts and answers.
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        // Without a box of the expected kind the strings stay empty, and the comparisons after the
        // click fail.
        if (!dialog) return;
        caption = dialog->windowTitle();
        yes = dialog->SecondButton()->text();
        no = dialog->ExitButton()->text();
        shown = dialog->MessageView()->toPlainText();
        // The box is a window of its own and is missing from a grab of the main window, so the two
        // pictures are put together by hand.
        shot = window_->grab().toImage();
        QPainter painter(&shot);
        painter.drawImage(QPoint(120, 150), dialog->grab().toImage());
        // Comes last because it answers No and closes the box, which lets the waiting click
        // return.
        dialog->ExitButton()->click();
    });
    window_->CloseButton()->click();
    EXPECT_EQ(caption, "Ostrand Online");
    EXPECT_EQ(shown.toStdString(), question);
    EXPECT_EQ(yes.toStdString(), "Да");
    EXPECT_EQ(no.toStdString(), "Нет");
    EXPECT_TRUE(worker_.cancels.empty());
    // The picture is saved only when this variable names a folder; the checks do not depend on it.
    const QString shots = qEnvironmentVariable("LAUNCHER_SHOTS_FOLDER");
    if (!shots.isEmpty() && !shot.isNull()) shot.save(shots + "/russian-close-question.png");
    CLocalizer::instance().ResetForTesting();
}

// The keyboard alone reaches and presses every button of the window.
class KeyboardTest : public MainWindowTest {
protected:
    // The base SetUp has to run first, as it creates the window. Showing and activating follow
    // because focusWidget() gives null while no window of the application has the keyboard focus.
    void SetUp() override {
        MainWindowTest::SetUp();
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        window_->activateWindow();
    }
    // Presses Tab where the focus is, or on the window itself when nothing has it yet, and returns
    // the widget that has the focus afterwards.
    QWidget* Tab(Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window_.get();
        QTest::keyClick(target, Qt::Key_Tab, modifiers);
        return QApplication::focusWidget();
    }
};

TEST_F(KeyboardTest, TabGoesRoundTheEnabledButtonsInOrder) {
    TickWith(UPDATE_COMPLETED);
    const std::vector<QWidget*> order = {window_->SettingsButton(), window_->MinimiseButton(), window_->CloseButton(),
                                         window_->CheckButton(), window_->PlayButton()};
    // Starting on the last button makes the first Tab wrap round to Settings, and two rounds show
    // that the wrap repeats.
    window_->PlayButton()->setFocus(Qt::TabFocusReason);
    for (int round = 0; round < 2; ++round) {
        for (QWidget* expected : order) EXPECT_EQ(Tab(), expected) << expected->accessibleName().toStdString();
    }
    // The two rounds ended on Play, so going backwards meets Check update first and Close next.
    EXPECT_EQ(Tab(Qt::ShiftModifier), window_->CheckButton());
    EXPECT_EQ(Tab(Qt::ShiftModifier), window_->CloseButton());
    // During an update Play and Check update are left out.
    TickWith(PATCH_DOWNLOADING, 5);
    window_->SettingsButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(Tab(), window_->MinimiseButton());
    EXPECT_EQ(Tab(), window_->CloseButton());
    // Three presses lead back to the start, so the two disabled buttons were passed over.
    EXPECT_EQ(Tab(), window_->SettingsButton());
}

TEST_F(KeyboardTest, TheButtonReachedByTabShowsARing) {
    // Taken before the button gets the focus, to be compared pixel by pixel with the focused
    // picture.
    const QImage plain = window_->SettingsButton()->grab().toImage();
    window_->SettingsButton()->setFocus(Qt::TabFocusReason);
    const QImage focused = window_->SettingsButton()->grab().toImage();
    const QString shots = qEnvironmentVariable("LAUNCHER_SHOTS_FOLDER");
    if (!shots.isEmpty()) window_->grab().save(shots + "/focus-ring.png");
    int changed = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) changed += plain.pixel(x, y) != focused.pixel(x, y);
    // A count of differing pixels, each adding 1. It proves a visible mark without fixing the
    // ring's exact shape or colour.
    EXPECT_GT(changed, 30);
    // Focus that comes with the window's activation draws none.
    const QImage minimise = window_->MinimiseButton()->grab().toImage();
    window_->MinimiseButton()->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_EQ(window_->MinimiseButton()->grab().toImage(), minimise);
    // Drawn at the edge, not over the picture's middle.
    EXPECT_EQ(plain.pixel(plain.width() / 2, plain.height() / 2), focused.pixel(plain.width() / 2, plain.height() / 2));
    // Tab can reach the button, but a mouse click does not give it the focus, so clicking leaves
    // no ring behind.
    EXPECT_EQ(window_->PlayButton()->focusPolicy(), Qt::TabFocus);
}

TEST_F(KeyboardTest, EnterAndSpacePressEscapeAsksTheCloseQuestion) {
    TickWith(UPDATE_COMPLETED);
    window_->PlayButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window_->PlayButton(), Qt::Key_Return);
    // The start is waited for, up to two seconds, rather than expected as soon as the key event
    // returns.
    ASSERT_TRUE(SpinUntil([&] { return worker_.gameStarts == 1; }, 2000));
    // Starting the client minimised the window, so it is brought back for the keys that follow.
    window_->showNormal();
    *worker_.gameExit = 0;

    TickWith(UPDATE_COMPLETED);
    window_->CheckButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window_->CheckButton(), Qt::Key_Space);
    EXPECT_EQ(worker_.restarts, 1);

    // Escape raises the question only while an update runs, so the state has to leave completed
    // first.
    TickWith(PATCH_DOWNLOADING, 5);
    BoxAnswerer no(QMessageBox::No);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(no.Count(), 1);
    EXPECT_EQ(no.LastText().toStdString(), getL("CANCEL_QUESTION_MSG"));
}

// Every control the skin draws is announced by name and by what it is.
TEST_F(MainWindowTest, EverySkinnedControlHasAnAccessibleNameAndRole) {
    window_->show();
    TickWith(PATCH_EXTRACTING, 50);
    std::map<QObject*, std::pair<QString, QAccessible::Role>> seen;
    // A std::function rather than auto, because the lambda calls itself by name to go down into
    // the children.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node) return;
        seen[node->object()] = {node->text(QAccessible::Name), node->role()};
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window_.get()));
    struct Expected {
        QObject* control;
        QString name;
        QAccessible::Role role;
    } expected[] = {
        {window_->SettingsButton(), "Settings", QAccessible::Button},
        {window_->MinimiseButton(), "Minimise", QAccessible::Button},
        {window_->CloseButton(), "Close", QAccessible::Button},
        {window_->CheckButton(), "Check update", QAccessible::Button},
        {window_->PlayButton(), "Play", QAccessible::Button},
        {window_->Progress(), "Extracting patch for client: 50%", QAccessible::ProgressBar},
    };
    for (const Expected& control : expected) {
        // Checked before the map is indexed: operator[] would quietly add an empty entry for a
        // control the walk never reached.
        ASSERT_TRUE(seen.count(control.control)) << control.name.toStdString();
        EXPECT_EQ(seen[control.control].first, control.name);
        EXPECT_EQ(seen[control.control].second, control.role) << control.name.toStdString();
    }
    // Goes over everything the walk found, so a skinned control added later without a name fails
    // here even if the list above does not mention it.
    for (const auto& [object, described] : seen) {
        if (qobject_cast<CuteButton*>(object) || qobject_cast<FineProgress*>(object))
            EXPECT_FALSE(described.first.isEmpty()) << object->metaObject()->className();
        // The class is matched by its name as text. The object is tested first because an
        // accessible node may have no QObject behind it.
        if (object && object->inherits("launcher::PictureWindow")) {
            EXPECT_FALSE(described.first.isEmpty()) << object->metaObject()->className();
            EXPECT_EQ(described.second, QAccessible::Graphic);
        }
    }
}

TEST_F(MainWindowTest, WithoutATrayMinimisingKeepsTheWindow) {
    ASSERT_FALSE(window_->Tray()->Available());  // the offscreen platform has no tray
    window_->show();
    window_->MinimiseButton()->click();
    // Lets queued events run, so a hide that was merely postponed would show up in the next check.
    SpinUntil([] { return false; }, 100);
    // With no tray icon to click, a hidden window could not be brought back. A minimised one still
    // counts as visible to Qt.
    EXPECT_TRUE(window_->isVisible());
    window_->RestoreFromTray();
    EXPECT_FALSE(window_->isMinimized());
}

TEST_F(MainWindowTest, DraggedByTheTopStripOnly) {
    window_->show();
    const QPoint start = window_->pos();
    // Sends press, move and release straight to the window, with local and global positions that
    // agree. The move names no button of its own but reports the left one as held, as Qt does
    // during a drag.
    auto drag = [this](QPoint from, QPoint by) {
        const QPoint global = window_->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(global + by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), QPointF(global + by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &release);
    };
    drag(QPoint(300, 200), QPoint(30, 20));  // in the news area
    EXPECT_EQ(window_->pos(), start);
    drag(QPoint(100, 50), QPoint(30, 20));
    EXPECT_EQ(window_->pos(), start + QPoint(30, 20));
    // Still part of the strip, though 10 pixels below the news area's top edge at 85. The moves
    // add up: 30 - 10 = 20 across and 20 + 5 = 25 down.
    drag(QPoint(639, 95), QPoint(-10, 5));
    EXPECT_EQ(window_->pos(), start + QPoint(20, 25));
}

// The server line over the title strip, and Ctrl+Alt+F.
class ServerLineTest : public MainWindowTest {
protected:
    // Sets the list and the current address in one update, so they are stored together.
    static void UseServers(const SettingList& servers, const std::string& current) {
        UpdateSettings([&](LauncherSettings& settings) {
            settings.updateUrls = servers;
            settings.currentUpdateUrl = current;
        });
    }

    // The line as drawn: white text inside its rectangle (the part in the window).
    void ExpectDrawnLine() {
        // The grab comes first because drawing is what sets the line's rectangle.
        const QImage shot = window_->grab().toImage();
        ASSERT_TRUE(window_->ServerLineRect());
        // The rectangle can be wider than the window when the name is long, and pixels outside the
        // picture must not be read.
        const QRect line = window_->ServerLineRect()->intersected(shot.rect());
        int white = 0;
        for (int y = line.top(); y <= line.bottom(); ++y) {
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                // Each light pixel adds 1. The bound of 200 per channel also accepts the slightly
                // darker edges of smoothed letters.
                white += pixel.red() > 200 && pixel.green() > 200 && pixel.blue() > 200;
            }
        }
        EXPECT_GT(white, 40);
    }
};

TEST_F(ServerLineTest, EndsAtX635AtTheTopWithTheServerName) {
    // Two entries share the current address and the first has no name; the line must still show
    // the name from the second.
    UseServers({{"http://127.0.0.1:1/", {}}, {"http://127.0.0.1:1/", {{"name", "Local test"}}}}, "http://127.0.0.1:1/");
    ASSERT_NO_FATAL_FAILURE(ExpectDrawnLine());
    const QRect line = *window_->ServerLineRect();
    // Uses left plus width because QRect::right() is one less than that sum.
    EXPECT_EQ(line.left() + line.width(), kServerLineRight);
    EXPECT_EQ(line.top(), kServerLineTop);
    EXPECT_EQ(line.width(), QFontMetrics(window_->font()).horizontalAdvance("Server: Local test"));
}

TEST_F(ServerLineTest, AWideNameStartsAtTheLeftEdge) {
    UseServers({{"http://127.0.0.1:1/", {{"name", std::string(200, 'W')}}}}, "http://127.0.0.1:1/");
    ASSERT_NO_FATAL_FAILURE(ExpectDrawnLine());
    // Two hundred letters do not fit to the left of the usual right end, so the start is held at 0
    // instead of going negative and cutting off the beginning.
    EXPECT_EQ(window_->ServerLineRect()->left(), 0);
}

TEST_F(ServerLineTest, NotDrawnForAServerOutsideTheList) {
    UseServers({{"http://127.0.0.1:2/", {{"name", "Other"}}}}, "http://127.0.0.1:1/");
    // Drawing decides whether there is a line, so the window is drawn before the rectangle is
    // expected to be empty.
    window_->grab();
    EXPECT_FALSE(window_->ServerLineRect());
}

TEST_F(ServerLineTest, CtrlAltFTogglesTheReportMark) {
    UseServers({{"http://127.0.0.1:1/", {{"name", "Local test"}}}}, "http://127.0.0.1:1/");
    DownloadReportKey key(window_.get());
    // Installed on the application, so the key is seen whichever object the event is meant for.
    qApp->installEventFilter(&key);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // The mark's starting value is not assumed; the checks below are relative to it.
    const bool before = DownloadReportEnabled();
    const QFontMetrics metrics(window_->font());

    QTest::keyClick(window_->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(window_->windowHandle(), Qt::Key_F, Qt::AltModifier);
    // Ctrl+F and Alt+F alone must change nothing: both modifiers are needed together.
    EXPECT_EQ(DownloadReportEnabled(), before);

    QTest::keyClick(window_->windowHandle(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(DownloadReportEnabled(), !before);
    window_->grab();
    // The mark shows as a star before the text. If it was off before, the width must now be that
    // of "*Server: Local test".
    EXPECT_EQ(window_->ServerLineRect()->width(),
              metrics.horizontalAdvance(QString(before ? "" : "*") + "Server: Local test"));

    // The second press switches the mark back, so the test leaves it as it found it.
    QTest::keyClick(window_->windowHandle(), Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(DownloadReportEnabled(), before);
    qApp->removeEventFilter(&key);
}

}  // namespace
}  // namespace launcher::testing
