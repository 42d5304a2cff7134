/*
 * Sets up the environment variables the web engine reads and tells whether it can start at all.
 * PrepareEngineEnvironment rewrites the flags and the sandbox setting, and WhyEngineCannotStart
 * looks for the first obstacle without changing anything. Both read the same switch, so the
 * sandbox is off only where the switch is on, and root without the switch gets a reason instead of
 * an engine.
 */
#include "app/newsweb/EngineEnvironment.h"

#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>
#include <QLoggingCategory>
#include <cstdio>

namespace launcher::newsweb {
namespace {

// A news page needs no background services, extension updates or sync, and
// draws well enough without the GPU: the launcher's window shares no OpenGL
// contexts, so that OpenGL is not brought up before its first paint.
const char* const kQuietFlags[] = {"--disable-background-networking", "--disable-component-update", "--disable-sync",
                                   "--disable-gpu"};

bool RunningAsRoot() { return ::geteuid() == 0; }

// Only the exact value "1" counts; an unset variable, "true" or "01" leaves the sandbox on.
bool NoSandboxSwitchedOn() { return qgetenv(kNoSandboxSwitch) == "1"; }

QString EngineHelperProgram() {
    const QString configured = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!configured.isEmpty()) return configured;
    return QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/QtWebEngineProcess";
}

QString EngineResources() {
    const QString configured = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    const QString folder =
        configured.isEmpty() ? QLibraryInfo::path(QLibraryInfo::DataPath) + "/resources" : configured;
    return folder + "/qtwebengine_resources.pak";
}

}  // namespace

std::optional<QString> WhySandboxForbidsStart(bool runningAsRoot, bool switchedOn) {
    // An ordinary user passes whatever the switch says; only root depends on it.
    if (!runningAsRoot || switchedOn) return std::nullopt;
    return QStringLiteral(
               "the launcher runs as root, where the web engine would have to run without its sandbox "
               "(%1=1 allows that for tests)")
        .arg(kNoSandboxSwitch);
}

QByteArray WithoutSandboxFlags(const QByteArray& existing) {
    QList<QByteArray> kept;
    // simplified() turns runs of white space into single spaces, so the split yields whole flags.
    // An empty input still gives one empty item, which the isEmpty check below drops.
    for (const QByteArray& flag : existing.simplified().split(' ')) {
        // --single-process goes too, since it would put page rendering into the launcher's own
        // process, where the sandbox cannot hold it.
        if (flag == "--no-sandbox" || flag == "--disable-setuid-sandbox" || flag == "--single-process") continue;
        if (!flag.isEmpty()) kept.push_back(flag);
    }
    return kept.join(' ');
}

QByteArray WithQuietEngineFlags(const QByteArray& existing) {
    const QList<QByteArray> present = existing.simplified().split(' ');
    QByteArray flags = existing.trimmed();
    for (const char* flag : kQuietFlags) {
        // Whole flags are compared, so a present --disable-gpu-compositing does not pass for
        // --disable-gpu. With "--disable-gpu" given, the result is that flag followed by the other
        // three.
        if (present.contains(flag)) continue;
        if (!flags.isEmpty()) flags += ' ';
        flags += flag;
    }
    return flags;
}

void PrepareEngineEnvironment() {
    // The engine describes its start-up at length on standard error; the
    // launcher's own lines are the ones worth reading there.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    QByteArray flags = WithQuietEngineFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    if (NoSandboxSwitchedOn()) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fprintf(stderr, "launcher: %s=1, so the news page's web engine runs without its sandbox\n",
                     kNoSandboxSwitch);
    } else {
        // Whatever the environment says, a player's engine keeps its sandbox.
        qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
        flags = WithoutSandboxFlags(flags);
    }
    // Both branches end here. With the switch on, flags from the environment are kept as they
    // came, sandbox flags included.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

std::optional<QString> WhyEngineCannotStart() {
    // The cast also gives null when no application object exists yet, so a call made too early
    // gets this reason.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return QStringLiteral("the web engine needs a widget application");
    }
    if (std::optional<QString> sandbox = WhySandboxForbidsStart(RunningAsRoot(), NoSandboxSwitchedOn())) {
        return sandbox;
    }
    const QString helper = EngineHelperProgram();
    // A helper that exists but may not be executed is refused here as well.
    if (!QFileInfo(helper).isExecutable()) {
        return QStringLiteral("the web engine's helper program is missing (%1)").arg(helper);
    }
    const QString resources = EngineResources();
    if (!QFileInfo::exists(resources)) {
        return QStringLiteral("the web engine's resources are missing (%1)").arg(resources);
    }
    return std::nullopt;
}

}  // namespace launcher::newsweb
