#pragma once
// How long ago this process was started, by the system's own record of its
// start (so dynamic loading and static start-up count too): the measure of a
// cold start to the first painted window.

#include <optional>

namespace launcher::platform {

std::optional<double> MillisecondsSinceProcessStart();

}  // namespace launcher::platform
