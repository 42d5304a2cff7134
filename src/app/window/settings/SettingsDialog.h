#pragma once
// The player's settings: the interface language and the download-report
// switch, in a frameless modal dialog over the main window.
//
// A language picked in the list takes effect and is saved at once. OK keeps
// it and moves the news page to that language; the close button puts back
// the language and update server the dialog opened with, saves and tells the
// news view. Escape and the window's close request end the dialog with
// nothing restored or saved.

#include <QDialog>
#include <QImage>
#include <QRect>
#include <string>

class QComboBox;
class QLabel;

namespace launcher {

class CuteButton;
class DownloadReportBox;

class CSettingsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 540;
    // The result when the close button ended the dialog; OK gives Accepted,
    // Escape Rejected.
    static constexpr int kClosedWithCloseButton = 8;
    // Pressing here moves the dialog, as its title bar would.
    static constexpr QRect kDragBand{0, 0, kWidth, 85};

    explicit CSettingsDialog(QWidget* owner);
    ~CSettingsDialog() override;

    CuteButton* CloseButton() const { return close_; }
    CuteButton* OkButton() const { return ok_; }
    DownloadReportBox* ReportBox() const { return reportBox_; }
    QLabel* LanguageLabel() const { return languageLabel_; }
    QComboBox* LanguageList() const { return languages_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CreateControls();
    void CentreOnOwner();
    void Relabel();

    // The loaded languages, the one the player's file names selected.
    void update_language_list();
    // The player picked a language.
    void doLocalize();
    void onCheckedTorrentLog();
    void OnOK();
    void OnClose();

    QImage background_;
    CuteButton* close_ = nullptr;
    CuteButton* ok_ = nullptr;
    QComboBox* languages_ = nullptr;
    QLabel* languageLabel_ = nullptr;
    DownloadReportBox* reportBox_ = nullptr;
    const std::string languageAtOpen_;
    std::string updateUrlAtOpen_;
    bool restoreOnClose_ = true;
};

}  // namespace launcher
