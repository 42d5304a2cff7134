/*
 * Finds a plugin module on disk, loads it and hands the view a maker that builds browsers through
 * the module's factory. Control runs from the callback after the first paint through the candidate
 * paths to the view's UseBrowser. A step that fails leaves the view on the browser it has and puts
 * a reason in `whyNot`, which the callback logs as one line.
 */
#include "app/window/news/NewsEngineLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>
#include <QPointer>

#include "app/window/AfterFirstPaint.h"
#include "app/window/news/EngineWarnings.h"
#include "app/window/news/NewsView.h"
#include "core/trace/CallTrace.h"
#include "core/trace/Log.h"

namespace launcher {
namespace {

constexpr char kModuleName[] = "launcher-news-web";

QString ModuleFileName() {
#if defined(Q_OS_WIN)
    return QString(kModuleName) + ".dll";
#elif defined(Q_OS_MACOS)
    return QString(kModuleName) + ".dylib";
#else
    return QString(kModuleName) + ".so";
#endif
}

}  // namespace

QStringList NewsEngineCandidates(const QString& executableFolder) {
    const QDir folder(executableFolder);
    // cleanPath folds the "..": for /opt/x/bin on Linux the second path is
    // /opt/x/lib/launcher/launcher-news-web.so.
    return {QDir::cleanPath(folder.filePath(ModuleFileName())),
            QDir::cleanPath(folder.filePath("../lib/launcher/" + ModuleFileName()))};
}

bool NewsEngineSwitchedOff() {
    // An unset variable reads as an empty string and leaves the engine on; "OFF" switches it off,
    // "0" does not.
    return qEnvironmentVariable("LAUNCHER_NEWS_ENGINE").compare("off", Qt::CaseInsensitive) == 0;
}

bool LoadNewsEngine(NewsView& view, const QStringList& candidates, QString* whyNot) {
    TRACE_FUNCTION();
    QString module;
    // The first existing file settles the choice: if it then fails to load, later candidates are
    // not tried.
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            module = candidate;
            break;
        }
    }
    if (module.isEmpty()) {
        *whyNot = "no module " + ModuleFileName() + " at " + candidates.join(" or ");
        return false;
    }
    // Never unloaded: the browsers it makes live as long as the window.
    QuietenExpectedEngineWarnings();
    // The loader's destructor does not unload the library, so the `factory` captured below stays
    // valid after this function returns.
    QPluginLoader loader(module);
    QObject* root = loader.instance();
    if (!root) {
        *whyNot = loader.errorString();
        return false;
    }
    // The cast gives null for a plugin whose root object does not offer this interface.
    auto* factory = qobject_cast<NewsBrowserFactory*>(root);
    if (!factory) {
        *whyNot = module + " is not a news engine of this launcher";
        return false;
    }
    const bool used =
        view.UseBrowser([factory](QWidget* parent, NewsBrowserEvents events,
                                  QString* why) { return factory->Create(parent, std::move(events), why); },
                        whyNot);
    // The maker's own reason is kept; this text fills in only when it gave none, so `whyNot` must
    // come in empty.
    if (!used && whyNot->isEmpty()) *whyNot = module + " could not start a browser";
    return used;
}

void LoadNewsEngineAfterFirstPaint(QWidget& window, NewsView& view) {
    if (NewsEngineSwitchedOff()) return;
    // The guarded pointer turns null if the view is destroyed first, and the callback then does
    // nothing.
    RunAfterFirstPaint(window, &view, [target = QPointer<NewsView>(&view)] {
        QString whyNot;
        if (target && !LoadNewsEngine(*target, NewsEngineCandidates(QCoreApplication::applicationDirPath()), &whyNot))
            LogLine("launcher: the news page is shown without its web engine: " + whyNot.toStdString());
    });
}

}  // namespace launcher
