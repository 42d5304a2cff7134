// src/core/xml/XmlLimits.h
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
namespace launcher {
inline constexpr std::size_t kMaxXmlFileBytes = std::size_t{4} << 20;  // 4 MiB
inline constexpr int kMaxXmlDepth = 64;
// Empty when `text` is at most maxBytes long and no element nests deeper than
// maxDepth; otherwise the reason, for the error report. A cheap scan, not a
// parser: comments, CDATA, processing instructions, the doctype, quoted
// attribute values and self-closing tags are skipped correctly.
std::string XmlLimitProblem(std::string_view text, std::size_t maxBytes = kMaxXmlFileBytes,
                            int maxDepth = kMaxXmlDepth);
}  // namespace launcher
