#pragma once
// Text on its way to the terminal. Much of what the launcher prints comes from
// the update server (status texts, error reports, question texts, archive
// entry names): a hostile server must not reach the terminal's control
// functions, which move the cursor, rewrite lines, retitle the window or
// answer back into the input.

#include <string>
#include <string_view>

namespace launcher {

// The text without the C0 controls other than line feed and tab, without
// DEL and without the C1 controls (U+0080 to U+009F); each invalid UTF-8
// sequence becomes U+FFFD. An escape sequence loses its introducer and shows
// as the plain characters that remain.
std::string PrintableText(std::string_view text);

// The same for text that must stay on one line: line feeds and tabs become
// spaces.
std::string PrintableLine(std::string_view text);

}  // namespace launcher
