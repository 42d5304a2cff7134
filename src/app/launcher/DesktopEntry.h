#pragma once
// "launcher --install-desktop-entry": puts the launcher into the player's own
// application menu, without root and without moving it: a desktop entry that
// starts this very executable, its icon and its AppStream metainfo, all in the
// player's data folder ($XDG_DATA_HOME, else ~/.local/share).

#include <filesystem>
#include <string>

namespace launcher {

// The name desktops know the launcher by: its desktop entry's file name
// without ".desktop", the icon's name, and the id the window reports its
// taskbar progress under (docks match the two).
inline constexpr const char* kDesktopId = "online.ostrand.Launcher";
// What the player sees the launcher called: the menu entry, the taskbar, the
// tray and the title of every window and dialog.
inline constexpr const char* kProductName = "Ostrand Online";

// kDesktopId + ".desktop", the file name of the entry this installs.
std::string DesktopEntryFileName();

// The desktop entry's text for an executable at `executable`.
std::string DesktopEntryText(const std::filesystem::path& executable);

// The player's data folder, or empty when neither XDG_DATA_HOME nor HOME is set.
std::filesystem::path PlayerDataFolder();

// Writes the entry and copies the icon and metainfo shipped beside the
// executable (share/ next to it). Returns an empty text, or why it failed.
std::string InstallDesktopEntry(const std::filesystem::path& executable, const std::filesystem::path& dataFolder);

}  // namespace launcher
