/*
 * Drops two known engine warnings by putting a filter in front of Qt's current message handler,
 * which still receives the rest.
 */
#include "app/window/news/EngineWarnings.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace launcher {
namespace {

QtMessageHandler g_previousHandler = nullptr;

void ForwardUnexpected(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && ExpectedEngineWarning(message)) return;
    if (g_previousHandler) {
        g_previousHandler(type, context, message);
        return;
    }
    // Reached while no previous handler is stored, such as between installing the filter and
    // storing the handler it replaced.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

bool ExpectedEngineWarning(const QString& message) {
    return message.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")) ||
           message.trimmed() == QLatin1String("No suitable graphics backend found");
}

void QuietenExpectedEngineWarnings() {
    // Called again, the filter stays in front once, whoever listened before it.
    const QtMessageHandler current = qInstallMessageHandler(ForwardUnexpected);
    // Storing the filter as its own predecessor would make it call itself without end.
    if (current != ForwardUnexpected) g_previousHandler = current;
}

}  // namespace launcher
