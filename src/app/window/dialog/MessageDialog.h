#pragma once
// The launcher's own modal question box: black, the message in white and
// centred, the localised "Exit" and a second button (by default "Retry").

#include <QDialog>
#include <QString>

class QPushButton;

namespace launcher {

class MessageEdit;

class MessageDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDefaultWidthLimit = 800;

    MessageDialog(QWidget* owner, const QString& caption, const QString& message, const QString& secondKey = "Retry",
                  int widthLimit = kDefaultWidthLimit);

    // The modal run: 8 for Exit, 4 for the second button, 2 for Escape or a close by the window manager.
    int Run();
    // Labels the first button (result 8) with the locale key `key` instead of "Exit".
    void SetFirstKey(const QString& key);

    QPushButton* ExitButton() const { return exitButton_; }
    QPushButton* SecondButton() const { return secondButton_; }
    MessageEdit* MessageView() const { return messageView_; }

public slots:
    void reject() override;

private:
    void LayOut(const QString& message, int widthLimit);

    QPushButton* exitButton_;
    QPushButton* secondButton_;
    MessageEdit* messageView_;
};

// Returns 8 (Exit) or 4 (the second button), 2 when dismissed; `secondKey` defaults to "Retry".
int ShowMessageDialog(QWidget* owner, const QString& caption, const QString& message,
                      const QString& secondKey = "Retry");

}  // namespace launcher
