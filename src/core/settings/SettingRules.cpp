/*
 * Checks one text at a time and reports the first broken rule as a phrase that reads on after the
 * key and value in a log line. The checks are stacked: extensions and pack names first pass the
 * plain-name rule, which like the folder rule begins with the required-text rule, so front() and
 * back() are reached with a non-empty text. Folders are compared as lists of case-folded steps,
 * not as raw text.
 */
#include "core/settings/SettingRules.h"

#include <algorithm>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsControl(char c) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for values below
    // 0x20 without this cast.
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The steps as written, empty ones included.
std::vector<std::string_view> RawSteps(std::string_view folder) {
    std::vector<std::string_view> steps;
    std::size_t start = 0;
    // Runs one past the last character so that the end closes the final step: "a/b/" gives "a",
    // "b" and "". The views point into the caller's text, which must outlive them.
    for (std::size_t at = 0; at <= folder.size(); ++at) {
        if (at == folder.size() || IsSeparator(folder[at])) {
            steps.push_back(folder.substr(start, at - start));
            start = at + 1;
        }
    }
    return steps;
}

}  // namespace

std::string ControlCharacterProblem(std::string_view text) {
    TRACE_FUNCTION();
    return std::any_of(text.begin(), text.end(), IsControl) ? "holds a control character" : "";
}

std::string RequiredTextProblem(std::string_view text) {
    TRACE_FUNCTION();
    if (text.empty()) return "is empty";
    return ControlCharacterProblem(text);
}

std::string FolderProblem(std::string_view folder) {
    TRACE_FUNCTION();
    if (std::string problem = RequiredTextProblem(folder); !problem.empty()) return problem;
    if (IsSeparator(folder.front())) return "is an absolute path";
    if (folder.find(':') != std::string_view::npos) return "holds ':'";
    std::vector<std::string_view> steps = RawSteps(folder);
    // Whole steps are compared, so "a/../b/" is refused while "a..b/" passes.
    if (std::find(steps.begin(), steps.end(), "..") != steps.end()) return "has a \"..\" step";
    // Catches texts such as "./" that leave no step. The checker takes FolderSteps(...).front() of
    // accepted folders, which needs at least one.
    if (FolderSteps(folder).empty()) return "is the program folder itself";
    if (!IsSeparator(folder.back())) return "does not end in a separator";
    return {};
}

std::string PlainNameProblem(std::string_view name) {
    TRACE_FUNCTION();
    if (std::string problem = RequiredTextProblem(name); !problem.empty()) return problem;
    if (std::any_of(name.begin(), name.end(), IsSeparator)) return "holds a separator";
    if (name.find(':') != std::string_view::npos) return "holds ':'";
    if (name == "." || name == "..") return "is \".\" or \"..\"";
    return {};
}

std::string ExtensionProblem(std::string_view extension) {
    TRACE_FUNCTION();
    if (std::string problem = PlainNameProblem(extension); !problem.empty()) return problem;
    if (extension.front() != '.') return "does not start with \".\"";
    return {};
}

std::string PackNameProblem(std::string_view name) {
    TRACE_FUNCTION();
    if (std::string problem = PlainNameProblem(name); !problem.empty()) return problem;
    if (name.front() == '.') return "starts with \".\"";
    return {};
}

std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        // Only ASCII letters change; the bytes of multi-byte UTF-8 letters stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
}

bool SameName(std::string_view a, std::string_view b) { return FoldCase(a) == FoldCase(b); }

std::vector<std::string> FolderSteps(std::string_view folder) {
    TRACE_FUNCTION();
    std::vector<std::string> steps;
    for (std::string_view step : RawSteps(folder)) {
        if (!step.empty() && step != ".") steps.push_back(FoldCase(step));
    }
    return steps;
}

bool FoldersOverlap(std::string_view a, std::string_view b) {
    TRACE_FUNCTION();
    std::vector<std::string> first = FolderSteps(a);
    std::vector<std::string> second = FolderSteps(b);
    // Only as many steps as the shorter list has are compared: "Data/" overlaps "data/Packs/" but
    // not "Database/". A folder without steps overlaps every other.
    std::size_t common = std::min(first.size(), second.size());
    return std::equal(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(common), second.begin());
}

}  // namespace launcher
