/*
 * Expands a few printf-style conversions by hand, copying other characters through; how an
 * argument is written depends on its own type, not on the conversion letter.
 */
#include "core/status/LocalizedFormat.h"

#include <cstdio>

namespace launcher {
namespace {

// Each conversion takes the next argument, as printf does; an argument of
// another kind is shown in its own form rather than reinterpreted.
std::string Text(const FormatArgument& argument) {
    if (const long long* number = std::get_if<long long>(&argument)) return std::to_string(*number);
    if (const std::string* text = std::get_if<std::string>(&argument)) return *text;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", std::get<double>(argument));
    return buffer;
}

std::string Next(const std::vector<FormatArgument>& arguments, std::size_t& next) {
    // Conversions beyond the last argument become empty text, and surplus arguments are ignored.
    return next < arguments.size() ? Text(arguments[next++]) : std::string();
}

}  // namespace

std::string FormatLocalized(const std::string& format, const std::vector<FormatArgument>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out.push_back(c);
            continue;
        }
        char conversion = format[i + 1];
        if (conversion == '%') {
            out.push_back('%');
            ++i;
        } else if (conversion == 'i' || conversion == 'd' || conversion == 'u' || conversion == 's') {
            out += Next(arguments, next);
            ++i;
        } else if (format.compare(i + 1, 3, ".1f") == 0) {
            out += Next(arguments, next);
            // Moves from '%' to the 'f'; the loop's own increment then steps past it.
            i += 3;
        } else {
            // Only the '%' is copied here and the rest follows as plain characters, so "%5d" comes
            // out unchanged and uses up no argument.
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace launcher
