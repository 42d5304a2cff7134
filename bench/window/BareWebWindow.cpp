// The reference of the news part of the window benchmark: a bare Qt
// WebEngine view where the launcher shows its news, in a frameless black
// window of the launcher's size, loading the page given on the command line.
#include <QApplication>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setFixedSize(720, 540);
    window.setStyleSheet("background: black");
    QWebEngineView view(&window);
    view.setGeometry(6, 85, 708, 385);
    view.load(QUrl(QString::fromLocal8Bit(argv[1])));
    window.show();
    return application.exec();
}
