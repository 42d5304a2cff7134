// The main of the web engine's tests: a widget application on the display
// xvfb-run gives, set up as the launcher sets up its own for the engine.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The engine shares its drawing context with the application's windows.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
