// The settings dialog against the real settings, localizer and player's file:
// opening, picking a language, OK, the close button, Escape, dragging, and
// language lists from empty to long. The player's "SettingsUser.xml" is read
// back after each step.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsTestSupport.h"
#include "app/window/MainWindow.h"
#include "app/window/MessageHub.h"
#include "app/window/WindowFrontEnd.h"
#include "app/window/controls/CuteButton.h"
#include "app/window/settings/DownloadReportBox.h"
#include "app/window/settings/SettingsDialog.h"
#include "app/window/settings/SettingsPictures.h"
#include "core/locale/Localizer.h"
#include "core/update/ReachabilityProbe.h"

namespace launcher::testing {
namespace {

// Drives the settings dialog with simulated clicks and keys, and compares what it shows with the
// localizer, the settings store and the player's file. Launch() resets those shared stores and
// loads a generated server file, so it has to come before Open(), which builds the dialog over the
// owner window. Pick() and Click() then act on its controls, while HubListener collects the
// messages sent to the rest of the launcher. The last test leaves the fixture aside and runs the
// dialog through the launcher's own settings command, in a modal loop.
const std::string kAlpha = "http://127.0.0.1:1/";
const std::string kBeta = "http://127.0.0.1:2/";
const std::string kNewsEn = "http://127.0.0.1:1/news-en";
const std::string kNewsRu = "http://127.0.0.1:1/news-ru";

// The values are pasted into the XML unescaped, so a name or text must not contain quotes,
// ampersands or angle brackets.
std::string Language(const std::string& name, const std::string& urlLang, const std::string& language,
                     const std::string& report) {
    return "<LauncherLanguage name=\"" + name + "\" url_lang=\"" + urlLang + "\"><S key=\"Language\" value=\"" +
           language + "\"/><S key=\"SaveDownloadReport\" value=\"" + report + "\"/></LauncherLanguage>\n";
}

// English is first in the file, so it is the default; "Australian" comes
// first in the list and shares English news pages.
const std::string kThreeLanguages = Language("English", "en", "Language", "Save the download report") +
                                    Language("Russian", "ru", "Yazyk", "Sokhranyat otchet") +
                                    Language("Australian", "en", "Lingo", "Keep the report, mate");

// Alpha comes first and is the address the tests expect to be current after loading. It has a news
// page for "en" and one for "ru", so changing between English and Australian keeps the page while
// Russian moves it.
std::string Server(const std::string& languages) {
    return ServerSettings(
        "<UpdateUrls><Url name=\"Alpha\">" + kAlpha + "</Url><Url name=\"Beta\">" + kBeta + "</Url></UpdateUrls>\n",
        "<NewsUrl><Url>http://127.0.0.1:1/news</Url><Url name=\"Alpha\" url_lang=\"en\">" + kNewsEn +
            "</Url><Url name=\"Alpha\" url_lang=\"ru\">" + kNewsRu + "</Url></NewsUrl>\n" + languages);
}

// The owner the dialog repaints, counting its paints.
class Owner : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class HubListener : public QObject {
public:
    std::vector<HubMessage> heard;

protected:
    void customEvent(QEvent* event) override {
        // The type is compared before the cast because customEvent receives every event of a
        // user-defined type, not just the hub's.
        if (event->type() == HubEvent::Type()) heard.push_back(static_cast<HubEvent*>(event)->Message());
    }
};

class SettingsDialogTest : public SettingsFixture {
protected:
    void SetUp() override {
        MessageHub::Subscribe(&listener_);
        // The owner is 40 larger than the dialog each way, so a centred dialog lies 20 inside it,
        // at (30, 30).
        owner_.setGeometry(10, 10, 760, 580);
        owner_.show();
        // Painting starts only once the window is exposed, and the paint counts depend on that.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner_));
    }

    // A start of the launcher: the server's file, and the player's file when given.
    void Launch(const std::string& languages = kThreeLanguages, std::optional<std::string> user = std::nullopt) {
        // The old dialog goes first, so that it is not alive while the settings and the localizer
        // it works with are reset.
        dialog_.reset();
        ResetSettingsForTesting();
        CLocalizer::instance().ResetForTesting();
        std::filesystem::remove(userFile());
        Start();
        // The player's file has to be in place before load_settings, which takes the current
        // language from it. Without a user argument the file stays absent, as on a first run.
        if (user) WriteFile(userFile(), UserSettings(*user));
        load_settings(Serving(Server(languages)));
        // Messages heard during loading are dropped, so that a test compares only those its own
        // steps cause.
        listener_.heard.clear();
    }

    CSettingsDialog& Open() {
        // On a repeated Open() the new dialog is built before the assignment destroys the old one.
        // It is shown with show() rather than exec(), so control returns to the test at once.
        dialog_ = std::make_unique<CSettingsDialog>(&owner_);
        dialog_->show();
        return *dialog_;
    }

    // Takes the name as the list shows it, which may be a language's own name. A missing name ends
    // only Pick() itself; the test goes on with the failure recorded.
    void Pick(const std::string& name) {
        QComboBox* list = dialog_->LanguageList();
        const int index = list->findText(QString::fromStdString(name), Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << name;
        list->setCurrentIndex(index);
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand to stand for the click.
        emit list->activated(index);
    }

    // The point (5, 5) lies inside even the smallest control clicked here, the 19 x 19 close
    // button.
    static void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(5, 5)); }

    // The list, the localizer and the store can disagree, hence three readers: after Russian is
    // picked on a first run, Selected() and Current() give "Russian" while Stored() is still
    // empty.
    std::string Selected() const { return dialog_->LanguageList()->currentText().toStdString(); }
    static std::string Current() { return CLocalizer::instance().getCurrentLanguage(); }
    static std::string Stored() { return SettingsSnapshot().currentLanguage; }
    std::string PlayersFile() const {
        // A marker for a missing file keeps it apart from a file that exists but is empty.
        return std::filesystem::exists(userFile()) ? ReadFile(userFile()) : std::string("(none)");
    }
    // The whole file as text, so a change in indentation or element order fails too. An empty
    // language leaves its element out altogether instead of writing an empty one.
    static std::string Saved(const std::string& language, const std::string& url, bool report) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VarnelOnline>\n  <LauncherSettings>\n"
               "    <CurrentUpdateUrl>" +
               url + "</CurrentUpdateUrl>\n" +
               (language.empty() ? "" : "    <CurrentLanguage>" + language + "</CurrentLanguage>\n") +
               "    <SaveDownloadReport>" + (report ? "true" : "false") +
               "</SaveDownloadReport>\n  </LauncherSettings>\n</VarnelOnline>\n";
    }

    Owner owner_;
    HubListener listener_;
    // Declared after owner_ so that it is destroyed first. The dialog is a child of the owner, and
    // an owner destroyed earlier would delete it, leaving this pointer to delete it a second time.
    std::unique_ptr<CSettingsDialog> dialog_;
};

TEST_F(SettingsDialogTest, OpensCentredOnItsOwnerWithEveryControlInPlace) {
    Launch();
    CSettingsDialog& dialog = Open();
    EXPECT_TRUE(dialog.isModal());
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.size(), QSize(720, 540));
    EXPECT_EQ(dialog.pos(), QPoint(30, 30));
    EXPECT_EQ(dialog.CloseButton()->geometry(), QRect(690, 11, 19, 19));
    EXPECT_EQ(dialog.ReportBox()->geometry(), QRect(20, 125, 330, 20));
    EXPECT_EQ(dialog.LanguageLabel()->geometry(), QRect(20, 150, 330, 20));
    EXPECT_EQ(dialog.LanguageList()->geometry(), QRect(20, 175, 330, 20));
    EXPECT_EQ(dialog.OkButton()->geometry().topLeft(), QPoint(620, 489));
    EXPECT_EQ(dialog.OkButton()->FrameSize(), QSize(32, 32));
    EXPECT_EQ(dialog.LanguageLabel()->text(), "Language");
    EXPECT_EQ(dialog.ReportBox()->text(), "Save the download report");
    EXPECT_FALSE(dialog.LanguageList()->isEditable());
    // The pictures the dialog draws, at their size and twice it.
    for (const auto& [path, size] :
         {std::pair{art::kSettingsBackground, QSize(720, 540)}, std::pair{art::kOkFace, QSize(4 * 32, 32)}}) {
        QString sharp = path;
        EXPECT_EQ(QImage(path).size(), size) << path;
        EXPECT_EQ(QImage(sharp.insert(sharp.lastIndexOf('.'), "@2x")).size(), size * 2) << path;
    }
}

TEST_F(SettingsDialogTest, TabReachesEveryControlOkIncluded) {
    Launch();
    CSettingsDialog& dialog = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    std::vector<QWidget*> reached;
    // Eight presses for four controls leave room for other stops and any starting point; the order
    // of the stops is not tested.
    for (int press = 0; press < 8; ++press) {
        // Each key goes to the widget that has the focus at that moment, as a real key press
        // would; the dialog gets it only when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    for (QWidget* control :
         std::vector<QWidget*>{dialog.OkButton(), dialog.CloseButton(), dialog.LanguageList(), dialog.ReportBox()}) {
        EXPECT_NE(std::find(reached.begin(), reached.end(), control), reached.end())
            << control->metaObject()->className();
    }
    // Enter on OK is OK.
    dialog.OkButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(dialog.OkButton(), Qt::Key_Return);
    // Waits up to two seconds with the event loop running, so the dialog need not be accepted
    // before keyClick returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.result() == QDialog::Accepted; }, 2000));
}

TEST_F(SettingsDialogTest, CentredOnItsOwnerAndKeptOnItsScreen) {
    Launch();
    // The expected positions below hold only for an 800 x 800 screen.
    ASSERT_EQ(owner_.screen()->availableGeometry(), QRect(0, 0, 800, 800));
    struct Case {
        QRect owner;
        QPoint dialog;
    };
    // In the last case centring gives x = 600 + (400 - 720) / 2 = 440 and y = 700 + (300 - 540) /
    // 2 = 580. The dialog would leave the screen, so it is held at 800 - 720 = 80 and 800 - 540 =
    // 260. In the third case both come out negative and become 0.
    const Case cases[] = {
        {QRect(10, 10, 760, 580), QPoint(30, 30)},
        {QRect(40, 20, 720, 540), QPoint(40, 20)},
        {QRect(-300, -200, 400, 300), QPoint(0, 0)},
        {QRect(600, 700, 400, 300), QPoint(80, 260)},
    };
    for (const Case& c : cases) {
        owner_.setGeometry(c.owner);
        Open();
        EXPECT_EQ(dialog_->pos(), c.dialog) << c.owner.x() << "," << c.owner.y();
    }
}

TEST_F(SettingsDialogTest, SelectsTheLanguageOfThePlayersFileElseTheFirstEntry) {
    struct Case {
        std::optional<std::string> user;
        std::string selected;
        std::string current;
    };
    // Leading blanks are skipped and only the first word counts, but case matters: "russian"
    // matches no entry. The list then falls back to its first entry, while the localizer keeps the
    // unknown name.
    const Case cases[] = {
        // First run: the first entry, although the default language is another one.
        {std::nullopt, "Australian", "English"},
        {"<CurrentLanguage>Russian</CurrentLanguage>", "Russian", "Russian"},
        {"<CurrentLanguage>  Russian and more</CurrentLanguage>", "Russian", "Russian"},
        {"<CurrentLanguage>russian</CurrentLanguage>", "Australian", "russian"},
        {"<CurrentLanguage>Klingon</CurrentLanguage>", "Australian", "Klingon"},
    };
    for (const Case& c : cases) {
        Launch(kThreeLanguages, c.user);
        Open();
        const QComboBox* list = dialog_->LanguageList();
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->itemText(0), "Australian");
        EXPECT_EQ(list->itemText(2), "Russian");
        EXPECT_EQ(Selected(), c.selected) << c.user.value_or("(no file)");
        // Opening changes nothing.
        EXPECT_EQ(Current(), c.current);
        if (!c.user) {
            EXPECT_EQ(PlayersFile(), "(none)");
        }
    }
}

// The list shows a language by its own name where the settings give one; the
// ASCII name stays what is picked, stored and saved.
TEST_F(SettingsDialogTest, EachLanguageIsListedByItsOwnNameWhenTheSettingsGiveOne) {
    // Works on its own copy of the entry and puts the attribute in front of url_lang, which
    // Language() always writes.
    auto withOwnName = [](std::string language, const std::string& ownName) {
        return language.insert(language.find(" url_lang"), " own_name=\"" + ownName + "\"");
    };
    Launch(withOwnName(Language("English", "en", "Language", "Save"), "English") +
           withOwnName(Language("Russian", "ru", "Язык", "Сохранять"), "Русский") +
           Language("Australian", "en", "Lingo", "Keep"));
    Open();
    const QComboBox* list = dialog_->LanguageList();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "Australian");
    EXPECT_EQ(list->itemText(1), "English");
    EXPECT_EQ(list->itemText(2), QString::fromUtf8("Русский"));
    Pick("Русский");
    EXPECT_EQ(Current(), "Russian");
    EXPECT_EQ(dialog_->LanguageLabel()->text(), QString::fromUtf8("Язык"));
    EXPECT_EQ(PlayersFile(), Saved("Russian", kAlpha, false));
}

TEST_F(SettingsDialogTest, APickIsAppliedShownAndSavedAtOnce) {
    Launch();
    Open();
    // The window has already been painted by now, so only an increase over this count says
    // anything about the pick.
    const int paintsBefore = owner_.paints;
    Pick("Russian");
    EXPECT_EQ(Current(), "Russian");
    EXPECT_EQ(getL("Language"), "Yazyk");
    EXPECT_EQ(dialog_->LanguageLabel()->text(), "Yazyk");
    EXPECT_EQ(dialog_->ReportBox()->text(), "Sokhranyat otchet");
    // Drawn before the pick returned, not at some later turn of the event loop.
    EXPECT_GT(owner_.paints, paintsBefore);
    EXPECT_EQ(PlayersFile(), Saved("Russian", kAlpha, false));
    // Only OK writes the choice into the store.
    EXPECT_EQ(Stored(), "");
    EXPECT_TRUE(dialog_->isVisible());
}

TEST_F(SettingsDialogTest, OkKeepsThePickAndMovesTheNewsPageOnlyWhenItDiffers) {
    struct Case {
        const char* pick;
        bool byEnter;
        std::string language;
        std::string newsUrl;
        std::vector<HubMessage> heard;
    };
    // The last case shows that OK stores the localizer's language and not the selected entry:
    // without a pick the list stands on Australian, yet English is stored.
    const Case cases[] = {
        {"Russian", false, "Russian", kNewsRu, {HubMessage::kNewsUrlUpdateChange}},
        {"Russian", true, "Russian", kNewsRu, {HubMessage::kNewsUrlUpdateChange}},
        // Another language with the same news pages.
        {"Australian", false, "Australian", kNewsEn, {}},
        {nullptr, false, "English", kNewsEn, {}},
    };
    for (const Case& c : cases) {
        Launch();
        ASSERT_EQ(SettingsSnapshot().newsUrl, kNewsEn);
        Open();
        if (c.pick) Pick(c.pick);
        // After a pick this is the file the pick saved; without one it is "(none)", so OK must not
        // create the file either.
        const std::string fileBefore = PlayersFile();
        // Switched here, so a save by OK would show.
        Click(dialog_->ReportBox());
        // Return is sent to the language list, not to the OK button, so this also checks that the
        // list lets the key through to the dialog.
        if (c.byEnter)
            QTest::keyClick(dialog_->LanguageList(), Qt::Key_Return);
        else
            Click(dialog_->OkButton());

        const std::string label = c.pick ? c.pick : "(no pick)";
        EXPECT_FALSE(dialog_->isVisible()) << label;
        EXPECT_EQ(dialog_->result(), QDialog::Accepted) << label;
        EXPECT_EQ(Current(), c.language) << label;
        EXPECT_EQ(Stored(), c.language) << label;
        EXPECT_EQ(SettingsSnapshot().newsUrl, c.newsUrl) << label;
        EXPECT_EQ(SettingsSnapshot().currentUpdateUrl, kAlpha) << label;
        EXPECT_EQ(listener_.heard, c.heard) << label;
        EXPECT_EQ(PlayersFile(), fileBefore) << label;
    }
}

TEST_F(SettingsDialogTest, CloseButtonPutsBackWhatTheDialogOpenedWithSavesAndTellsTheNewsView) {
    // The cast gives both elements the type const char*, without which the loop could not deduce
    // the list's type.
    for (const char* pick : {"Russian", static_cast<const char*>(nullptr)}) {
        Launch(kThreeLanguages, "<CurrentLanguage>English</CurrentLanguage>");
        Open();
        if (pick) Pick(pick);
        // Changes the address behind the open dialog. The close button has to bring back kAlpha,
        // which shows that the address is restored along with the language.
        UpdateSettings([](LauncherSettings& values) { values.currentUpdateUrl = kBeta; });
        Click(dialog_->ReportBox());
        Click(dialog_->CloseButton());

        const std::string label = pick ? pick : "(no pick)";
        EXPECT_FALSE(dialog_->isVisible()) << label;
        EXPECT_EQ(dialog_->result(), CSettingsDialog::kClosedWithCloseButton) << label;
        EXPECT_EQ(Current(), "English") << label;
        EXPECT_EQ(Stored(), "English") << label;
        EXPECT_EQ(SettingsSnapshot().currentUpdateUrl, kAlpha) << label;
        // Told even when nothing had changed.
        EXPECT_EQ(listener_.heard, std::vector{HubMessage::kUrlUpdateChange}) << label;
        // The report switch is not put back: the click above turned it on, and the close button
        // saves it as true.
        EXPECT_EQ(PlayersFile(), Saved("English", kAlpha, true)) << label;
    }
}

TEST_F(SettingsDialogTest, EscapeAndTheCloseRequestEndWithNothingRestoredOrSaved) {
    // Each way of ending gets a fresh launch, so nothing left by the first can affect the second.
    const std::function<void(CSettingsDialog&)> ends[] = {
        [](CSettingsDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [](CSettingsDialog& dialog) { dialog.close(); },
    };
    for (const auto& end : ends) {
        Launch();
        Open();
        Pick("Russian");
        ASSERT_EQ(PlayersFile(), Saved("Russian", kAlpha, false));
        Click(dialog_->ReportBox());
        EXPECT_TRUE(DownloadReportEnabled());
        end(*dialog_);

        EXPECT_FALSE(dialog_->isVisible());
        EXPECT_EQ(dialog_->result(), QDialog::Rejected);
        EXPECT_EQ(Current(), "Russian");
        EXPECT_EQ(Stored(), "");
        EXPECT_TRUE(listener_.heard.empty());
        EXPECT_TRUE(DownloadReportEnabled());
        // The file still says false although the switch is on, since only the pick has saved so
        // far.
        EXPECT_EQ(PlayersFile(), Saved("Russian", kAlpha, false));
        // The switch reaches the file with the next save.
        save_settings();
        // Russian is written although Stored() is still empty, so the saved language does not come
        // from that field of the store.
        EXPECT_EQ(PlayersFile(), Saved("Russian", kAlpha, true));
    }
}

TEST_F(SettingsDialogTest, TheReportBoxSwitchesBackAndForthWithoutSaving) {
    Launch();
    Open();
    // The switch is off after a launch, so the first click turns it on.
    for (const bool expected : {true, false, true}) {
        Click(dialog_->ReportBox());
        EXPECT_EQ(DownloadReportEnabled(), expected);
        EXPECT_EQ(SettingsSnapshot().SaveDownloadReport, expected);
    }
    EXPECT_EQ(PlayersFile(), "(none)");
}

TEST_F(SettingsDialogTest, DraggedByTheTopBandOnly) {
    Launch();
    Open();
    auto drag = [this](QPoint from, QPoint by) {
        QWidget* dialog = dialog_.get();
        // Taken before the press, while the dialog is still in its old place; the move and the
        // release add the offset to this fixed point.
        const QPoint global = dialog->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(dialog, &press);
        // As in a real drag, a move names no button of its own but reports the left one as held
        // down.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(global + by), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(dialog, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), QPointF(global + by), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(dialog, &release);
    };
    struct Case {
        QPoint from;
        bool moves;
    };
    // Rows 84 and 85 are the two sides of the band's lower edge, and column 719 is the last of the
    // 720.
    const Case cases[] = {{{300, 84}, true}, {{0, 0}, true}, {{719, 40}, true}, {{300, 85}, false}, {{5, 300}, false}};
    for (const Case& c : cases) {
        // Read anew for each case because earlier drags have moved the dialog: after the three
        // that succeed it stands at (30 + 21, 30 + 9) = (51, 39).
        const QPoint start = dialog_->pos();
        drag(c.from, QPoint(7, 3));
        EXPECT_EQ(dialog_->pos(), c.moves ? start + QPoint(7, 3) : start) << c.from.x() << "," << c.from.y();
    }
}

TEST_F(SettingsDialogTest, AnEmptyLanguageListLeavesOkAndCloseWorking) {
    Launch("");
    Open();
    EXPECT_EQ(dialog_->LanguageList()->count(), 0);
    EXPECT_EQ(dialog_->LanguageList()->currentIndex(), -1);
    // No language is loaded to supply a text, and the label reads the same as its key.
    EXPECT_EQ(dialog_->LanguageLabel()->text(), "Language");
    Click(dialog_->OkButton());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(), "");

    // Opened again without a launch, so the close button is tried on the settings as OK left them.
    Open();
    Click(dialog_->CloseButton());
    EXPECT_EQ(dialog_->result(), CSettingsDialog::kClosedWithCloseButton);
    EXPECT_EQ(PlayersFile(), Saved("", kAlpha, false));
}

TEST_F(SettingsDialogTest, FiftyLanguagesAreListedInNameOrderAndPickable) {
    std::string languages;
    // Written from 49 down to 0, so a list kept in file order would fail.
    for (int n = 49; n >= 0; --n) {
        // The leading zero makes text order agree with number order; without it "Lang-10" would
        // sort before "Lang-2".
        const std::string name = "Lang-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
        languages += Language(name, "x" + std::to_string(n), "L" + std::to_string(n), "R");
    }
    Launch(languages, "<CurrentLanguage>Lang-37</CurrentLanguage>");
    Open();
    const QComboBox* list = dialog_->LanguageList();
    ASSERT_EQ(list->count(), 50);
    EXPECT_EQ(list->itemText(0), "Lang-00");
    EXPECT_EQ(list->itemText(49), "Lang-49");
    EXPECT_EQ(Selected(), "Lang-37");
    Pick("Lang-49");
    EXPECT_EQ(dialog_->LanguageLabel()->text(), "L49");
    EXPECT_EQ(PlayersFile(), Saved("Lang-49", kAlpha, false));
}

TEST(SettingsCommandTest, RunsTheDialogModallyOverItsOwnerWhileTimersGoOn) {
    UpdateStatus status;
    QuestionSink questions;
    WorkerRunner worker(status, questions);
    const WindowServices services =
        LauncherServices(status, worker, std::make_shared<ReachabilityProbe>(status), "127.0.0.1", {});
    QWidget owner;
    owner.show();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(10);
    QWidget* seenParent = nullptr;
    QTimer answerer;
    // openSettings does not return until the dialog ends, so the dialog has to be closed from a
    // timer set up beforehand. The timer looks for the modal dialog anew at each tick and does
    // nothing until it finds one.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CSettingsDialog*>(QApplication::activeModalWidget());
        // Escape is held back until the other timer has fired three times, which shows that timers
        // keep running while the dialog is open.
        if (!dialog || ticks < 3) return;
        seenParent = dialog->parentWidget();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    answerer.start(20);
    services.openSettings(&owner);
    EXPECT_EQ(seenParent, &owner);
    EXPECT_GE(ticks, 3);
    // The dialog must have stopped blocking the other windows by the time the command returns.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace launcher::testing
