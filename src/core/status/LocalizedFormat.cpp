#include "core/status/LocalizedFormat.h"

#include <cstdio>

namespace launcher {
namespace {

template <typename T>
const T* NextOf(const std::vector<FormatArgument>& arguments, std::size_t& next) {
    while (next < arguments.size()) {
        if (const T* value = std::get_if<T>(&arguments[next++])) return value;
    }
    return nullptr;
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
        char spec = format[i + 1];
        if (spec == '%') {
            out.push_back('%');
            ++i;
        } else if (spec == 'i' || spec == 'd' || spec == 'u') {
            if (const long long* value = NextOf<long long>(arguments, next)) out += std::to_string(*value);
            ++i;
        } else if (spec == 's') {
            if (const std::string* value = NextOf<std::string>(arguments, next)) out += *value;
            ++i;
        } else if (format.compare(i + 1, 3, ".1f") == 0) {
            if (const double* value = NextOf<double>(arguments, next)) {
                char text[64];
                std::snprintf(text, sizeof text, "%.1f", *value);
                out += text;
            }
            i += 3;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace launcher
