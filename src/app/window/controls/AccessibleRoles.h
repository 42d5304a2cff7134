#pragma once
// Assistive technology reads a plain widget as a "client" area with no name.
// The skinned controls that are not buttons say what they are: the status
// bar a progress bar, a picture a graphic. Their names are set by the
// controls themselves.

namespace launcher {

// Once per process; later calls do nothing.
void InstallAccessibleRoles();

}  // namespace launcher
