/*
 * Shows a message in a borderless text view without scroll bars and counts the lines it takes at a
 * given width. The constructor sets the wrap rule and the text; WrapToWidth then fixes the width,
 * so its caller can derive the height.
 */
#include "app/window/dialog/MessageEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

#include "core/trace/CallTrace.h"

namespace launcher {

QString MessageLines(const QString& message) {
    QString lines = message;
    // The pair goes first; otherwise its "\r" would be replaced alone and one line end would
    // become two.
    lines.replace("\r\n", "\n");
    lines.replace('\r', '\n');
    return lines;
}

MessageEdit::MessageEdit(const QString& message, QWidget* parent) : QTextEdit(parent) {
    TRACE_FUNCTION();
    setReadOnly(true);
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(kSideMargin, 0, kSideMargin, 0);
    QPalette colours = palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) colours.setColor(role, Qt::black);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    document()->setDocumentMargin(0);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDefaultTextOption(option);
    setPlainText(MessageLines(message));
}

int MessageEdit::WrapToWidth(int width) {
    TRACE_FUNCTION();
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // A width of 800 leaves 790 for the text; the floor of 1 keeps a width of 10 or less from
    // giving zero or less.
    setLineWrapColumnOrWidth(std::max(1, width - 2 * kSideMargin));
    QTextDocument* text = document();
    text->documentLayout()->documentSize();  // lays the text out now
    int lines = 0;
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        // A block without laid-out lines still counts as one, so a blank line keeps its height.
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    }
    return std::max(1, lines);
}

}  // namespace launcher
