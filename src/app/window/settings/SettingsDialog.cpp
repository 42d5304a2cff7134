#include "app/window/settings/SettingsDialog.h"

#include <QByteArray>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <array>

#include "app/window/MessageHub.h"
#include "app/window/art/Art.h"
#include "app/window/controls/CuteButton.h"
#include "app/window/controls/DragBand.h"
#include "app/window/settings/DownloadReportBox.h"
#include "app/window/settings/SettingsPictures.h"
#include "core/locale/Localizer.h"
#include "core/settings/LauncherSettings.h"
#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

// The OK label per frame: normal, hover, pressed, disabled.
const std::array<QColor, 4> kOkLabelColours = {QColor(0xC3, 0xC3, 0xC3), QColor(0xFF, 0xFF, 0xFF),
                                               QColor(0xE1, 0xE1, 0xE1), QColor(0x46, 0x46, 0x46)};
// Pixels right of the OK face reserved for its label until the first paint measures it.
constexpr int kOkLabelWidth = 40;
constexpr QRect kClosePlace(690, 11, 19, 19);
constexpr QRect kReportBoxPlace(20, 125, 330, 20);
constexpr QRect kLanguageLabelPlace(20, 150, 330, 20);
constexpr QRect kLanguageListPlace(20, 175, 330, 20);
constexpr QPoint kOkCorner(620, 489);
// The least room right of OK's label.
constexpr int kOkRightMargin = 6;

QString Localised(const char* key) { return QString::fromStdString(getL(key)); }

QLabel* WhiteOnBlackLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(colours);
    return label;
}

}  // namespace

CSettingsDialog::CSettingsDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      background_(art::LoadPicture(art::kSettingsBackground)),
      languageAtOpen_(CLocalizer::instance().getCurrentLanguage()) {
    TRACE_FUNCTION();
    setModal(true);
    setFixedSize(kWidth, kHeight);
    CreateControls();
    update_language_list();
    updateUrlAtOpen_ = SettingsSnapshot().currentUpdateUrl;
    new DragBand(this, kDragBand);
}

CSettingsDialog::~CSettingsDialog() = default;

void CSettingsDialog::CreateControls() {
    TRACE_FUNCTION();
    close_ = new CuteButton(art::LoadPicture(art::kClose), QString(), {}, 0, this);
    close_->setGeometry(kClosePlace);

    reportBox_ = new DownloadReportBox(&DownloadReportEnabled, this);
    reportBox_->setGeometry(kReportBoxPlace);

    languageLabel_ = WhiteOnBlackLabel(this);
    languageLabel_->setGeometry(kLanguageLabelPlace);

    languages_ = new QComboBox(this);
    languages_->setEditable(false);
    languages_->setGeometry(kLanguageListPlace);

    ok_ = new CuteButton(art::LoadPicture(art::kOkFace), "OK", kOkLabelColours, kOkLabelWidth, this);
    ok_->setGeometry(QRect(kOkCorner, QSize(ok_->FrameSize().width() + kOkLabelWidth, ok_->FrameSize().height())));
    ok_->LetLabelGrow([this] { return width() - kOkRightMargin; });
    Relabel();

    connect(close_, &QAbstractButton::clicked, this, &CSettingsDialog::OnClose);
    connect(ok_, &QAbstractButton::clicked, this, &CSettingsDialog::OnOK);
    connect(reportBox_, &QAbstractButton::clicked, this, &CSettingsDialog::onCheckedTorrentLog);
    // Only the player's choice: a selection made in code is no pick.
    connect(languages_, &QComboBox::activated, this, &CSettingsDialog::doLocalize);
}

void CSettingsDialog::Relabel() {
    TRACE_FUNCTION();
    languageLabel_->setText(Localised("Language"));
    reportBox_->setText(Localised("SaveDownloadReport"));
    // The OK label is looked up when the button paints.
    ok_->update();
}

void CSettingsDialog::update_language_list() {
    TRACE_FUNCTION();
    languages_->clear();
    // The names travel as their bytes, so the one picked is the one loaded
    // even when it is not valid UTF-8.
    // Each language by its own name where the settings give one ("Русский"),
    // so a player who cannot read the current language still finds theirs.
    const CLocalizer& localizer = CLocalizer::instance();
    for (const std::string& name : localizer.getLanguages()) {
        const std::string ownName = localizer.getAttribute(name, "own_name");
        languages_->addItem(QString::fromStdString(ownName.empty() ? name : ownName), QByteArray::fromStdString(name));
    }
    // The player's file decides, not the language the localizer fell back to.
    const std::string wanted = SettingsSnapshot().currentLanguage;
    int position = 0;
    for (int index = 0; index < languages_->count(); ++index) {
        if (languages_->itemData(index).toByteArray().toStdString() == wanted) {
            position = index;
            break;
        }
    }
    languages_->setCurrentIndex(languages_->count() > 0 ? position : -1);
}

void CSettingsDialog::doLocalize() {
    TRACE_FUNCTION();
    const int index = languages_->currentIndex();
    const std::string name = index < 0 ? std::string() : languages_->itemData(index).toByteArray().toStdString();
    CLocalizer::instance().setCurrentLanguage(name);
    Relabel();
    // The main window shows localised texts too; it is drawn again before anything else happens.
    if (QWidget* owner = parentWidget()) owner->repaint();
    save_settings();
}

void CSettingsDialog::onCheckedTorrentLog() {
    TRACE_FUNCTION();
    // Written by the next save: a language pick, the close button or the launcher's end.
    SetDownloadReport(!DownloadReportEnabled());
    reportBox_->update();
    // The main window marks the switch beside the server line.
    if (QWidget* owner = parentWidget()) owner->update();
}

void CSettingsDialog::OnOK() {
    TRACE_FUNCTION();
    restoreOnClose_ = false;
    SetPlayerLanguage(CLocalizer::instance().getCurrentLanguage());
    const std::string newsUrl = selectNewsUrl();
    if (newsUrl != SettingsSnapshot().newsUrl) {
        UpdateSettings([&](LauncherSettings& values) { values.newsUrl = newsUrl; });
        MessageHub::Send(HubMessage::kNewsUrlUpdateChange);
    }
    done(Accepted);
}

void CSettingsDialog::OnClose() {
    TRACE_FUNCTION();
    if (restoreOnClose_) {
        CLocalizer& localizer = CLocalizer::instance();
        localizer.setCurrentLanguage(languageAtOpen_);
        SetPlayerLanguage(localizer.getCurrentLanguage());
        UpdateSettings([this](LauncherSettings& values) { values.currentUpdateUrl = updateUrlAtOpen_; });
        // Sent even when nothing changed: the news view reloads either way.
        MessageHub::Send(HubMessage::kUrlUpdateChange);
    }
    save_settings();
    done(kClosedWithCloseButton);
}

void CSettingsDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(QPoint(0, 0), background_);
}

void CSettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) CentreOnOwner();
}

void CSettingsDialog::CentreOnOwner() {
    TRACE_FUNCTION();
    // Qt's own placement adds a guessed window frame, which this frameless
    // dialog does not have.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner) return;
    QRect place(QPoint(0, 0), size());
    place.moveCenter(owner->frameGeometry().center());
    // Kept on the owner's screen, so the band it is dragged by stays reachable.
    if (const QScreen* screen = owner->screen()) {
        const QRect available = screen->availableGeometry();
        place.moveLeft(std::max(available.left(), std::min(place.left(), available.right() + 1 - place.width())));
        place.moveTop(std::max(available.top(), std::min(place.top(), available.bottom() + 1 - place.height())));
    }
    move(place.topLeft());
}

void CSettingsDialog::keyPressEvent(QKeyEvent* event) {
    // Enter means OK wherever the focus is; the list does not take it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace launcher
