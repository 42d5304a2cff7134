#include "core/torrent/internal/TorrentSettings.h"

#include <libtorrent/fingerprint.hpp>

#include "core/trace/CallTrace.h"

namespace launcher {
namespace {

constexpr int kActiveDownloads = 2500;
constexpr int kActiveSeeds = 50;
constexpr int kConnectionsLimit = 2048;
constexpr int kUnchokeSlots = 16;
constexpr int kMaxQueuedDiskBytes = 32 * 1024 * 1024;
// Re-checking a multi-gigabyte patch folder after an interrupted run must not
// crawl: keep plenty of blocks (16 KiB each) in flight, but hash on one
// thread. The library drops each checked piece from the memory map, and with
// two threads every drop stops the other core: a 1 GiB archive took 3 s to
// check instead of 2 s on two cores, and downloads are no faster with two.
constexpr int kHashingThreads = 1;
constexpr int kCheckingBlocks = 2048;

// Switches that start network activity as soon as they are on. A session
// built with libtorrent's defaults would start them before the tuning is
// applied, so they are given their final values from the start.
void SetDiscovery(lt::settings_pack& pack, const TorrentOptions& options) {
    TRACE_FUNCTION();
    pack.set_bool(lt::settings_pack::enable_natpmp, options.enableNatpmp);
    pack.set_bool(lt::settings_pack::enable_dht, options.enableDht);
    pack.set_bool(lt::settings_pack::enable_lsd, options.enableLsd);
    pack.set_bool(lt::settings_pack::enable_upnp, options.upnp);
}

}  // namespace

lt::settings_pack ConstructionSettings(const TorrentOptions& options) {
    TRACE_FUNCTION();
    lt::settings_pack pack;
    pack.set_int(lt::settings_pack::outgoing_port, options.outgoingPort);
    pack.set_str(
        lt::settings_pack::peer_fingerprint,
        lt::generate_fingerprint("OO", options.version[0], options.version[1], options.version[2], options.version[3]));
    if (options.listenInterfaces) {
        pack.set_str(lt::settings_pack::listen_interfaces, *options.listenInterfaces);
    }
    SetDiscovery(pack, options);
    return pack;
}

void ApplyLauncherTuning(lt::settings_pack& pack, const TorrentOptions& options) {
    TRACE_FUNCTION();
    pack.set_str(lt::settings_pack::user_agent, options.userAgent);
    pack.set_int(lt::settings_pack::active_downloads, kActiveDownloads);
    pack.set_int(lt::settings_pack::active_seeds, kActiveSeeds);
    pack.set_str(lt::settings_pack::announce_ip, options.announceIp);
    pack.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    pack.set_bool(lt::settings_pack::rate_limit_ip_overhead, false);
    SetDiscovery(pack, options);
    pack.set_int(lt::settings_pack::connections_limit, kConnectionsLimit);
    pack.set_int(lt::settings_pack::unchoke_slots_limit, kUnchokeSlots);
    pack.set_int(lt::settings_pack::max_queued_disk_bytes, kMaxQueuedDiskBytes);
    pack.set_int(lt::settings_pack::hashing_threads, kHashingThreads);
    pack.set_int(lt::settings_pack::checking_mem_usage, kCheckingBlocks);
    if (options.listenInterfaces) {
        pack.set_str(lt::settings_pack::listen_interfaces, *options.listenInterfaces);
    }
}

}  // namespace launcher
