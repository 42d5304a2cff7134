#pragma once
// What the player's session offers the launcher: a display to open a window
// on, and installation folders the player may write. The launcher runs as the
// player and never asks for more rights; these tell it early what it cannot do.

#include <filesystem>
#include <string_view>

namespace launcher::platform {

// Whether the display server named by the environment answers: the Wayland
// compositor of $WAYLAND_DISPLAY or the X server of $DISPLAY. A display on
// another host counts as there (it is not looked up); none named, or one that
// refuses the connection, is not.
bool DisplayServerReachable();

// For the X display name `display` ("[host]:number[.screen]"): whether its
// server accepts a connection. Exposed for tests.
bool X11DisplayReachable(std::string_view display);

// Whether the calling user may create and delete files in `folder`.
bool PlayerCanWriteFolder(const std::filesystem::path& folder);

}  // namespace launcher::platform
