#include "platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/UniqueFd.h"

namespace launcher::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kRestoreRequest = "restore\n";
constexpr auto kLockPollInterval = std::chrono::milliseconds(50);
// A client that connects and says nothing must not stall the listener.
constexpr int kRequestReadTimeoutMs = 1000;

// Where the lock goes when there is no runtime folder of our own. One folder
// for every installation: each has its own lock name inside.
constexpr std::string_view kCacheFolderName = "OstrandOnlineLauncher";

// An absolute path from the environment, without a closing separator (with
// one, opening it would follow a link in its place).
std::optional<fs::path> AbsolutePathFromEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    fs::path path = fs::path(value).lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

// The folder, opened, when only we can change what is in it: a real folder
// (not a link to one), ours, and writable by nobody else. Anything else could
// have been put there by another user to hold our lock or to catch our files.
UniqueFd OpenPrivateFolder(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) return {};
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return {};
    }
    return fd;
}

// $XDG_CACHE_HOME, or ~/.cache, + our folder name, made owner-only when
// missing.
std::optional<fs::path> CacheFolder() {
    std::optional<fs::path> base = AbsolutePathFromEnvironment("XDG_CACHE_HOME");
    if (!base) {
        std::optional<fs::path> home = AbsolutePathFromEnvironment("HOME");
        if (!home) return std::nullopt;
        base = *home / ".cache";
    }
    // Failures show when the folder is opened and checked.
    ::mkdir(base->c_str(), 0700);
    fs::path folder = *base / kCacheFolderName;
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

// The runtime folder when it is ours alone, else the cache folder when it
// is; never a folder that other users share, such as the temporary folder.
UniqueFd OpenFolderForLock() {
    if (std::optional<fs::path> runtime = AbsolutePathFromEnvironment("XDG_RUNTIME_DIR")) {
        if (UniqueFd fd = OpenPrivateFolder(*runtime); fd.valid()) return fd;
    }
    if (std::optional<fs::path> cache = CacheFolder()) return OpenPrivateFolder(*cache);
    return {};
}

// The application name as a file-name part: letters, digits, '.', '-', '_'.
std::string FileNamePart(std::string_view name) {
    std::string out;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_';
        out += plain ? c : '_';
    }
    return out;
}

// The user the process at the other end of a unix socket ran as when it
// connected (or, for a listener, when it began to listen).
std::optional<uid_t> PeerUser(int socket) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer)) return std::nullopt;
    return peer.uid;
}

bool PeerIsOurUser(int socket) { return PeerUser(socket) == ::geteuid(); }

// False when the path does not fit a socket address.
bool SocketAddressOf(const fs::path& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

bool ReadsRestoreRequest(int connection) {
    std::string received;
    while (received.size() < kRestoreRequest.size()) {
        pollfd entry{connection, POLLIN, 0};
        if (::poll(&entry, 1, kRequestReadTimeoutMs) <= 0) return false;
        char buffer[16];
        ssize_t got = ::recv(connection, buffer, kRestoreRequest.size() - received.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received == kRestoreRequest;
}

}  // namespace

struct SingleInstance::Impl {
    UniqueFd folderFd;  // the checked private folder, so the lock cannot be redirected
    std::string lockName;
    fs::path socketPath;
    std::string guardProblem;  // set when there is no private folder
    std::string restoreProblem;
    UniqueFd lockFd;
    bool owned = false;
    UniqueFd listenFd;
    UniqueFd stopFd;  // eventfd that wakes the listener to end
    bool socketBound = false;
    std::thread listener;

    ~Impl() { StopListening(); }

    // Also undoes a half-done ListenForRestore. The socket goes while we still
    // hold the lock: only the lock holder may touch it.
    void StopListening() {
        if (listener.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(stopFd.get(), &one, sizeof(one));
            listener.join();
        }
        listenFd.reset();
        stopFd.reset();
        if (socketBound) ::unlink(socketPath.c_str());
        socketBound = false;
    }

    bool StartListening(const sockaddr_un& address, std::function<void()> onRestore) {
        listenFd = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        stopFd = UniqueFd(::eventfd(0, EFD_CLOEXEC));
        if (!listenFd.valid() || !stopFd.valid()) return false;
        // A socket left by an instance that crashed; we hold the lock, so it is not live.
        ::unlink(socketPath.c_str());
        if (::bind(listenFd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return false;
        socketBound = true;
        if (::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listenFd.get(), 4) != 0) return false;
        try {
            listener = std::thread([this, callback = std::move(onRestore)] { Listen(callback); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    void Listen(const std::function<void()>& onRestore) const {
        for (;;) {
            pollfd entries[2] = {{listenFd.get(), POLLIN, 0}, {stopFd.get(), POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (entries[1].revents != 0) return;
            if ((entries[0].revents & POLLIN) == 0) continue;
            UniqueFd connection(::accept4(listenFd.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection.valid()) continue;
            // The private folder keeps other users away from the socket; this
            // holds even where it does not (root's processes, a folder made
            // shared later).
            const bool restore = PeerIsOurUser(connection.get()) && ReadsRestoreRequest(connection.get());
            connection.reset();
            if (!restore) continue;
            try {
                onRestore();
            } catch (...) {
                // A failing restore must not end the listening for good.
            }
        }
    }
};

SingleInstance::SingleInstance(std::string name) : impl_(std::make_unique<Impl>()) {
    impl_->folderFd = OpenFolderForLock();
    if (!impl_->folderFd.valid()) {
        impl_->guardProblem =
            "no folder of this user's own for the one-instance lock ($XDG_RUNTIME_DIR, then "
            "$XDG_CACHE_HOME or ~/.cache + /" +
            std::string(kCacheFolderName) +
            ": missing, a link, another user's or writable by others); running without the guard";
        return;
    }
    const std::string base = FileNamePart(name) + "-" + std::to_string(::geteuid());
    impl_->lockName = base + ".lock";
    // Through our descriptor of the checked folder: the same folder whatever
    // happens to its path, and an address short enough for a socket even
    // below a long home folder.
    impl_->socketPath = fs::path("/proc/self/fd") / std::to_string(impl_->folderFd.get()) / (base + ".sock");
}

SingleInstance::~SingleInstance() = default;

const std::string& SingleInstance::GuardProblem() const { return impl_->guardProblem; }

const std::string& SingleInstance::RestoreProblem() const { return impl_->restoreProblem; }

bool SingleInstance::Acquire(std::chrono::milliseconds timeout) {
    Impl& impl = *impl_;
    // Better two launchers than none: a lock we cannot place safely must
    // not become a way to keep the player out.
    if (!impl.guardProblem.empty()) return true;
    if (impl.owned) return true;
    if (!impl.lockFd.valid()) {
        // The lock file stays when we end: removing it would race with a
        // start that has just opened it.
        impl.lockFd = UniqueFd(
            ::openat(impl.folderFd.get(), impl.lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!impl.lockFd.valid()) return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (::flock(impl.lockFd.get(), LOCK_EX | LOCK_NB) == 0) {
            impl.owned = true;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLockPollInterval, deadline - now));
    }
}

bool SingleInstance::ListenForRestore(std::function<void()> onRestore) {
    Impl& impl = *impl_;
    sockaddr_un address{};
    if (!impl.owned || impl.listener.joinable() || !onRestore || !SocketAddressOf(impl.socketPath, address)) {
        return false;
    }
    if (impl.StartListening(address, std::move(onRestore))) return true;
    impl.StopListening();
    return false;
}

bool SingleInstance::RequestRestore() {
    Impl& impl = *impl_;
    sockaddr_un address{};
    if (!impl.guardProblem.empty() || !SocketAddressOf(impl.socketPath, address)) return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid() || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        return false;
    }
    // Whoever listens learns nothing from us unless it is one of our own.
    if (std::optional<uid_t> listener = PeerUser(fd.get()); listener != ::geteuid()) {
        impl.restoreProblem = "the restore socket " + impl.socketPath.filename().string() + " is served by " +
                              (listener ? "user " + std::to_string(*listener) : std::string("an unknown user")) +
                              ", not this one; not handing over";
        return false;
    }
    return ::send(fd.get(), kRestoreRequest.data(), kRestoreRequest.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(kRestoreRequest.size());
}

}  // namespace launcher::platform
