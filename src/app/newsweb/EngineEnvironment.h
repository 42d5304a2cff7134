#pragma once
// What the web engine needs from the process before its first page exists:
// the engine reads its flags and its sandbox switch once, when it starts.

#include <QByteArray>
#include <QString>
#include <optional>

namespace launcher::newsweb {

// Set to 1 by tests and CI, which run as root: only then does the engine run
// without its sandbox, which it needs to start as root at all (or where a
// machine cannot give it one).
inline constexpr char kNoSandboxSwitch[] = "LAUNCHER_NEWS_ENGINE_NO_SANDBOX";

// Why the engine may not start for this user, or nothing: a page from the
// network is never drawn by an engine without its sandbox unless the switch
// allows it.
std::optional<QString> WhySandboxForbidsStart(bool runningAsRoot, bool switchedOn);

// `existing` less the flags that would turn the sandbox off.
QByteArray WithoutSandboxFlags(const QByteArray& existing);

// `existing` with the flags that keep a news page from calling home added,
// each only when it is not there yet; flags already set are kept.
QByteArray WithQuietEngineFlags(const QByteArray& existing);

// Sets the engine's flags. Its sandbox goes off only with the switch (the
// engine refuses to start as root otherwise), which it says on standard
// error; without the switch every way of turning it off is undone. Call
// before the first page or profile is made.
void PrepareEngineEnvironment();

// Why the engine cannot start in this process, or nothing when it can: as
// root without the switch, or when its helper program or its resources are
// missing (the engine would abort the process then).
std::optional<QString> WhyEngineCannotStart();

}  // namespace launcher::newsweb
