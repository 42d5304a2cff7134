/*
 * Turns a four-part file version into dotted decimal text.
 */
#include <cstdio>

#include "platform/ExecutableVersion.h"

namespace launcher::platform {

std::string FileVersion::ToString() const {
    // Four 16-bit parts need at most 23 characters (65535.65535.65535.65535), plus the terminating
    // null.
    char text[24];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", unsigned{parts[0]}, unsigned{parts[1]}, unsigned{parts[2]},
                  unsigned{parts[3]});
    return text;
}

}  // namespace launcher::platform
