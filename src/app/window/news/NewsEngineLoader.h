#pragma once
// The web engine is a module of its own, loaded once the window has painted
// for the first time: the window comes up as fast without it, and where the
// module or its libraries are missing the view keeps its plain browser.
// LAUNCHER_NEWS_ENGINE=off keeps the plain browser on purpose.

#include <QString>
#include <QStringList>

class QWidget;

namespace launcher {

class NewsView;

// Where the module may lie beside an executable in `executableFolder`, in
// the order they are tried.
QStringList NewsEngineCandidates(const QString& executableFolder);

bool NewsEngineSwitchedOff();

// Loads the first candidate that exists and moves `view` onto its browser.
// False, and why in `whyNot`, when the view keeps the browser it had.
bool LoadNewsEngine(NewsView& view, const QStringList& candidates, QString* whyNot);

// After `window`'s first paint, unless switched off: LoadNewsEngine from the
// folder of the running executable; a failure is told in one line on
// standard error.
void LoadNewsEngineAfterFirstPaint(QWidget& window, NewsView& view);

}  // namespace launcher
