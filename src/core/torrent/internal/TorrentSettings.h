#pragma once
// The launcher's session tuning, split the way the session receives it: a
// few values that must be in place when the session starts, then the rest.

#include <libtorrent/settings_pack.hpp>

#include "core/torrent/TorrentOptions.h"

namespace launcher {

// outgoing_port, peer_fingerprint, and every switch that would otherwise make
// a fresh session reach the network before the tuning arrives (listening
// interfaces, DHT, local discovery, port mapping).
lt::settings_pack ConstructionSettings(const TorrentOptions& options);

// The fixed tuning and the player's options, applied over `pack` (the
// session's current settings).
void ApplyLauncherTuning(lt::settings_pack& pack, const TorrentOptions& options);

}  // namespace launcher
