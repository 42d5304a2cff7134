#pragma once
// The web engine warns on every start in this launcher about two things that
// are so by choice: the window shares no OpenGL contexts (they would bring
// OpenGL up before the first paint), and the engine draws without a GPU. A
// player's terminal shows only what is worth acting on.

class QString;

namespace launcher {

// Whether `message` is one of those two warnings.
bool ExpectedEngineWarning(const QString& message);

// From now on those two warnings are dropped; every other message goes where
// it went before. Call before the engine is loaded; calling again is harmless.
void QuietenExpectedEngineWarnings();

}  // namespace launcher
