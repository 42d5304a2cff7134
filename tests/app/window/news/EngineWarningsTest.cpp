// The web engine's two warnings about choices this launcher made are dropped;
// everything else still reaches whoever listened before.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "app/window/news/EngineWarnings.h"

namespace launcher {
namespace {

QStringList captured;
void Capture(QtMsgType, const QMessageLogContext&, const QString& message) { captured << message; }

TEST(EngineWarnings, OnlyTheExpectedWarningsAreDropped) {
    QtMessageHandler before = qInstallMessageHandler(Capture);
    QuietenExpectedEngineWarnings();
    QuietenExpectedEngineWarnings();  // a second engine start installs nothing more
    qWarning("Qt WebEngine seems to be initialized from a plugin. Please set Qt::AA_ShareOpenGLContexts");
    qWarning("No suitable graphics backend found");
    qWarning("the news server answered 500");
    qInfo("No suitable graphics backend found");
    qInstallMessageHandler(before);
    EXPECT_EQ(captured, (QStringList{"the news server answered 500", "No suitable graphics backend found"}));
}

}  // namespace
}  // namespace launcher
