#include "core/xml/XmlLimits.h"

// The XML reader behind the settings recurses once per nested element, so a
// file from the network that nests a few hundred thousand elements would
// overflow the stack before any error could be reported. This scan runs
// first, in a loop, and knows only enough XML to count element depth: the
// parser still decides whether the file is well formed.

namespace launcher {
namespace {

// Where the text after the next `terminator` at or after `from` starts;
// npos when the terminator never comes (the parser reports that file).
std::size_t After(std::string_view text, std::size_t from, std::string_view terminator) {
    std::size_t found = text.find(terminator, from);
    return found == std::string_view::npos ? found : found + terminator.size();
}

// A tag's end: the first '>' outside a quoted attribute value.
std::size_t TagEnd(std::string_view text, std::size_t from) {
    char quote = 0;
    for (std::size_t at = from; at < text.size(); ++at) {
        char c = text[at];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at;
        }
    }
    return std::string_view::npos;
}

// "<!DOCTYPE ...>" may hold an internal subset in brackets whose declarations,
// quoted literals and comments contain '>' of their own.
std::size_t AfterDoctype(std::string_view text, std::size_t from) {
    char quote = 0;
    int brackets = 0;
    for (std::size_t at = from; at < text.size(); ++at) {
        char c = text[at];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (text.substr(at, 4) == "<!--") {
            at = After(text, at + 4, "-->");
            if (at == std::string_view::npos) {
                return at;
            }
            --at;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']' && brackets > 0) {
            --brackets;
        } else if (c == '>' && brackets == 0) {
            return at + 1;
        }
    }
    return std::string_view::npos;
}

std::string TooLarge(std::size_t size, std::size_t maxBytes) {
    return std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) + " allowed";
}

std::string TooDeep(int maxDepth) { return "elements nested more than " + std::to_string(maxDepth) + " deep"; }

}  // namespace

std::string XmlLimitProblem(std::string_view text, std::size_t maxBytes, int maxDepth) {
    if (text.size() > maxBytes) {
        return TooLarge(text.size(), maxBytes);
    }
    int depth = 0;
    std::size_t at = text.find('<');
    while (at != std::string_view::npos) {
        std::string_view rest = text.substr(at);
        std::size_t next = std::string_view::npos;
        if (rest.starts_with("<!--")) {
            next = After(text, at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            next = After(text, at + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            next = After(text, at + 2, "?>");
        } else if (rest.starts_with("<!")) {
            next = AfterDoctype(text, at + 2);
        } else {
            std::size_t end = TagEnd(text, at + 1);
            if (end == std::string_view::npos) {
                break;
            }
            if (rest.starts_with("</")) {
                depth = depth > 0 ? depth - 1 : 0;
            } else if (text[end - 1] != '/' && ++depth > maxDepth) {
                return TooDeep(maxDepth);
            }
            next = end + 1;
        }
        at = next == std::string_view::npos ? next : text.find('<', next);
    }
    return {};
}

}  // namespace launcher
