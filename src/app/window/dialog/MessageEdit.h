#pragma once
// The message of the question box: white text on black, centred, read-only,
// 5 pixels of margin left and right, wrapped at a fixed width.

#include <QTextEdit>

namespace launcher {

class MessageEdit : public QTextEdit {
    Q_OBJECT

public:
    static constexpr int kSideMargin = 5;

    MessageEdit(const QString& message, QWidget* parent);

    // Wraps the text for an edit `width` wide and gives the number of lines it then has.
    int WrapToWidth(int width);
};

// The message as the edit shows it: line ends of any kind become one.
QString MessageLines(const QString& message);

}  // namespace launcher
