#include "core/xml/XmlLimits.h"

#include <optional>

// The XML reader behind the settings recurses once per nested element, so a
// file from the network that nests a few hundred thousand elements would
// overflow the stack before any error could be reported. This scan runs
// first, in a loop, and splits the text into markup exactly as that reader
// (Boost's rapidxml) does: where the two split it differently, elements the
// scan took for a quoted value or a comment would nest uncounted. It counts
// element depth only; the parser still decides whether the file is well
// formed, and where the reader would stop at an error the scan stops too.

namespace launcher {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The reader's characters of element names, and the narrower set of
// attribute names; a quote or '=' may stand in a name.
bool IsNameCharacter(char c) { return !IsBlank(c) && c != '/' && c != '>' && c != '?' && c != '\0'; }
bool IsAttributeNameCharacter(char c) { return IsNameCharacter(c) && c != '<' && c != '=' && c != '!'; }

std::size_t Skip(std::string_view text, std::size_t at, bool (*test)(char)) {
    while (at < text.size() && test(text[at])) {
        ++at;
    }
    return at;
}

bool At(std::string_view text, std::size_t at, char c) { return at < text.size() && text[at] == c; }

// Where the text after the next `terminator` at or after `from` starts;
// kNone when the terminator never comes (the parser reports that file).
std::size_t After(std::string_view text, std::size_t from, std::string_view terminator) {
    std::size_t found = text.find(terminator, from);
    return found == kNone ? found : found + terminator.size();
}

// "<!DOCTYPE" ends at the first '>' outside square brackets, which the
// reader pairs without regard to quotes or comments.
std::size_t AfterDoctype(std::string_view text, std::size_t from) {
    int brackets = 0;
    for (std::size_t at = from; at < text.size(); ++at) {
        char c = text[at];
        if (c == '[') {
            ++brackets;
        } else if (c == ']' && brackets > 0) {
            --brackets;
        } else if (c == '>' && brackets == 0) {
            return at + 1;
        }
    }
    return kNone;
}

struct Tag {
    std::size_t end;  // just after the tag
    bool opens;       // a start tag that is not self-closing
};

// A start tag from its name on: the name, then attributes of the form
// name = "value" or 'value' (only there does a quote hide a '>'), then '>'
// or "/>". Nothing where the reader fails.
std::optional<Tag> StartTag(std::string_view text, std::size_t from) {
    std::size_t at = Skip(text, from, IsNameCharacter);
    if (at == from) {
        return std::nullopt;
    }
    at = Skip(text, at, IsBlank);
    while (at < text.size() && IsAttributeNameCharacter(text[at])) {
        at = Skip(text, Skip(text, at, IsAttributeNameCharacter), IsBlank);
        if (!At(text, at, '=')) {
            return std::nullopt;
        }
        at = Skip(text, at + 1, IsBlank);
        if (!At(text, at, '"') && !At(text, at, '\'')) {
            return std::nullopt;
        }
        std::size_t closingQuote = text.find(text[at], at + 1);
        if (closingQuote == kNone) {
            return std::nullopt;
        }
        at = Skip(text, closingQuote + 1, IsBlank);
    }
    if (At(text, at, '>')) {
        return Tag{at + 1, true};
    }
    if (At(text, at, '/') && At(text, at + 1, '>')) {
        return Tag{at + 2, false};
    }
    return std::nullopt;
}

// A closing tag from its name on: the name, blanks, '>'. Nothing where the
// reader fails.
std::optional<Tag> EndTag(std::string_view text, std::size_t from) {
    std::size_t at = Skip(text, Skip(text, from, IsNameCharacter), IsBlank);
    if (!At(text, at, '>')) {
        return std::nullopt;
    }
    return Tag{at + 1, false};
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
    while (at != kNone) {
        std::string_view rest = text.substr(at);
        std::size_t next = kNone;
        if (rest.starts_with("<?")) {
            next = After(text, at + 2, "?>");
        } else if (rest.starts_with("<!--")) {
            next = After(text, at + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            next = After(text, at + 9, "]]>");
        } else if (rest.starts_with("<!DOCTYPE") && rest.size() > 9 && IsBlank(rest[9])) {
            next = AfterDoctype(text, at + 10);
        } else if (rest.starts_with("<!")) {
            next = After(text, at + 2, ">");
        } else if (rest.starts_with("</")) {
            std::optional<Tag> tag = EndTag(text, at + 2);
            if (!tag) {
                break;
            }
            depth = depth > 0 ? depth - 1 : 0;
            next = tag->end;
        } else {
            std::optional<Tag> tag = StartTag(text, at + 1);
            if (!tag) {
                break;
            }
            if (tag->opens && ++depth > maxDepth) {
                return TooDeep(maxDepth);
            }
            next = tag->end;
        }
        at = next == kNone ? next : text.find('<', next);
    }
    return {};
}

}  // namespace launcher
