#pragma once
// What the web engine needs from the process before its first page exists:
// the engine reads its flags and its sandbox switch once, when it starts.

#include <QByteArray>
#include <QString>
#include <optional>

namespace launcher::newsweb {

// `existing` with the flags that keep a news page from calling home added,
// each only when it is not there yet; flags already set are kept.
QByteArray WithQuietEngineFlags(const QByteArray& existing);

// Sets the engine's flags, and turns its sandbox off when running as root
// (the engine refuses to start as root otherwise), saying so on standard
// error. Call before the first page or profile is made.
void PrepareEngineEnvironment();

// Why the engine cannot start in this process, or nothing when it can. The
// engine aborts the process when its helper program or its resources are
// missing, so those are looked for first.
std::optional<QString> WhyEngineCannotStart();

}  // namespace launcher::newsweb
