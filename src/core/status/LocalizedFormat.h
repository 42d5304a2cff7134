#pragma once
// printf-like formatting of localised texts. The texts come from the server's
// settings file, so they are never handed to printf: only %i/%d/%u, %s,
// %.1f and %% are understood, each taking the next argument of its kind; any
// other '%' sequence is printed as written.

#include <string>
#include <variant>
#include <vector>

namespace launcher {

using FormatArgument = std::variant<long long, std::string, double>;

std::string FormatLocalized(const std::string& format, const std::vector<FormatArgument>& arguments);

}  // namespace launcher
