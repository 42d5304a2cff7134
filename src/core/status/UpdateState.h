#pragma once
#include <cstdint>

namespace launcher {

// The published state of the update worker. The numbers are shown to support
// staff and scripts, so they never change.
enum UpdateState : std::int32_t {
    UPDATE_IDLE = 0,
    LAUNCHER_CHECKING = 1,
    LAUNCHER_DOWNLOADING = 2,
    CLIENT_CHECKING = 3,
    CLIENT_DOWNLOADING = 4,
    TORRENT_DOWNLOADING = 5,
    PATCH_DOWNLOADING = 6,
    PATCH_EXTRACTING = 7,
    PATCH_INSTALLING = 8,
    RESOURCES_EXTRACTING = 9,
    UPDATE_COMPLETED = 10,
    UPDATE_CANCELED = 11,
    UPDATE_FAILED = 12,
    LAUNCHER_RESTARTING = 13,
    QUEUED_FOR_CHECKING = 14,
    CHECK_VC_REDIST = 15,
    CHECK_DIRECTX = 16,
    DOWNLOAD_VC_REDIST = 17,
    DOWNLOAD_DIRECTX = 18,
    INSTALL_VC_REDIST = 19,
    INSTALL_DIRECTX = 20,
};

// Bar position 0..255 for a state and its progress (not clamped: progress -1
// gives small negative values, which the caller clamps).
int ProgressBarPosition(int state, int progress);

}  // namespace launcher
