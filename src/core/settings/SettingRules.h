#pragma once
// Rules for single values of the server's settings: each function names what
// is wrong with a value, or returns an empty text when the value may be used.
// The server's file arrives over plain http, so every value that becomes part
// of a path is held to these before the launcher writes or deletes anything.

#include <string>
#include <string_view>
#include <vector>

namespace launcher {

// A folder setting: relative, no ".." step, inside the program folder but not
// the program folder itself, ending in a separator (names are glued to it).
std::string FolderProblem(std::string_view folder);

// One name inside a folder: no separator, no ':', not "." or "..".
std::string PlainNameProblem(std::string_view name);

// A plain name of the form ".x".
std::string ExtensionProblem(std::string_view extension);

// A plain name that does not start with a dot: the launcher keeps its own
// files in the pack folder under names that do.
std::string PackNameProblem(std::string_view name);

// A text the launcher compares with or passes on: not empty.
std::string RequiredTextProblem(std::string_view text);

// Any text that reaches a URL or the log: no control characters.
std::string ControlCharacterProblem(std::string_view text);

// ASCII letters in lower case: the launcher also runs where file names are
// compared without case.
std::string FoldCase(std::string_view text);
bool SameName(std::string_view a, std::string_view b);

// The folder's steps, case-folded, without empty and "." steps; "/" and "\"
// both separate.
std::vector<std::string> FolderSteps(std::string_view folder);

// True when the folders are the same or one lies inside the other.
bool FoldersOverlap(std::string_view a, std::string_view b);

}  // namespace launcher
