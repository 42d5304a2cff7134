#include "platform/SingleInstance.h"

#include <windows.h>

#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/UniqueFd.h"
#include "platform/win32/CurrentUser.h"
#include "platform/win32/ProcessQuery.h"
#include "platform/win32/WideText.h"

// The instance lock is a named mutex in the player's session ("Local\"): the
// system drops it when the process ends, however it ends, and a later start
// takes it over then. The running instance listens for restore requests on
// a named pipe of the same name. Pipe names are one namespace for every user
// of the machine, so the pipe is made as the first and only instance of its
// name, with a DACL that lets in the player alone, and a second start talks
// to it only once it knows the server runs as the same user: otherwise
// another user could make the name first and take the requests, or pose as
// the launcher to whoever connects.
namespace launcher::platform {
namespace {

constexpr std::string_view kRestoreRequest = "restore\n";
// A client that connects and says nothing must not stall the listener.
constexpr DWORD kRequestReadTimeoutMs = 1000;
// How long a second start waits for the running one's pipe to be there and free.
constexpr auto kPipeWait = std::chrono::milliseconds(2000);
// How soon a second start looks again for a pipe that is busy with another client.
constexpr auto kPipeRetryInterval = std::chrono::milliseconds(20);

// Handles that are null on failure, owned like the others.
UniqueFd OwnedHandle(HANDLE handle) { return UniqueFd(handle != nullptr ? handle : INVALID_HANDLE_VALUE); }

UniqueFd NewEvent() { return OwnedHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

std::string WindowsErrorText(DWORD code) { return "error " + std::to_string(code); }

// Mutex and pipe names may hold no backslash of their own.
std::wstring ObjectName(const std::string& name) {
    std::wstring wide = Widen(name);
    for (wchar_t& c : wide) {
        if (c == L'\\') c = L'_';
    }
    DWORD session = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    return wide + L"-" + std::to_wstring(session);
}

// A security descriptor whose DACL grants everything to one SID and nothing
// to anyone else. It points into its own buffers, so it is not copied.
class OwnerOnlySecurity {
public:
    explicit OwnerOnlySecurity(std::vector<unsigned char> sid) : sid_(std::move(sid)) {
        if (sid_.empty()) return;
        PSID user = sid_.data();
        acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(user));
        auto* acl = reinterpret_cast<ACL*>(acl_.data());
        ready_ = ::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
                 ::AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) &&
                 ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
                 ::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE);
        attributes_.nLength = sizeof(attributes_);
        attributes_.lpSecurityDescriptor = &descriptor_;
        attributes_.bInheritHandle = FALSE;
    }
    OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
    OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

    // Null when the descriptor could not be made: the caller must then make
    // nothing rather than fall back to the default security.
    SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

private:
    std::vector<unsigned char> sid_;
    std::vector<unsigned char> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
    bool ready_ = false;
};

// Waits for an overlapped operation on `pipe` to finish, or for `stop`.
bool Finish(HANDLE pipe, OVERLAPPED& operation, HANDLE stop, DWORD timeoutMs, DWORD& transferred) {
    HANDLE waits[2] = {operation.hEvent, stop};
    const DWORD woken = ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, timeoutMs);
    if (woken != WAIT_OBJECT_0) {
        ::CancelIo(pipe);
        ::GetOverlappedResult(pipe, &operation, &transferred, TRUE);
        return false;
    }
    return ::GetOverlappedResult(pipe, &operation, &transferred, FALSE) != 0;
}

bool ReadsRestoreRequest(HANDLE pipe) {
    std::string received;
    char buffer[16];
    while (received.size() < kRestoreRequest.size()) {
        UniqueFd done = NewEvent();
        if (!done.valid()) return false;
        OVERLAPPED read{};
        read.hEvent = done.get();
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(kRestoreRequest.size() - received.size());
        if (!::ReadFile(pipe, buffer, want, &got, &read)) {
            if (::GetLastError() != ERROR_IO_PENDING) return false;
            if (!Finish(pipe, read, nullptr, kRequestReadTimeoutMs, got)) return false;
        }
        if (got == 0) return false;
        received.append(buffer, got);
    }
    return received == kRestoreRequest;
}

// Waits for the next client on `pipe`; false when `stop` is set first or the
// pipe fails.
bool AwaitClient(HANDLE pipe, HANDLE stop) {
    UniqueFd connected = NewEvent();
    if (!connected.valid()) return false;
    OVERLAPPED connect{};
    connect.hEvent = connected.get();
    if (::ConnectNamedPipe(pipe, &connect)) return true;
    const DWORD error = ::GetLastError();
    if (error == ERROR_PIPE_CONNECTED) return true;
    if (error != ERROR_IO_PENDING) return false;
    DWORD ignored = 0;
    return Finish(pipe, connect, stop, INFINITE, ignored);
}

}  // namespace

struct SingleInstance::Impl {
    std::wstring mutexName;
    std::wstring pipeName;
    std::string guardProblem;
    std::string restoreProblem;
    UniqueFd mutex;
    bool owned = false;
    UniqueFd stop = NewEvent();
    UniqueFd pipe;  // the one instance of the restore pipe, ours from creation
    std::thread listener;

    ~Impl() {
        StopListening();
        if (owned) ::ReleaseMutex(mutex.get());
    }

    void StopListening() {
        if (!listener.joinable()) return;
        ::SetEvent(stop.get());
        listener.join();
    }

    // The pipe as the first and only instance of its name: when the name is
    // taken, by another user or by anyone, no request reaches us through it
    // and we say so, rather than share the name with whoever made it.
    bool CreatePipe() {
        if (!CreateFirstInstance()) return false;
        // Where the first-instance flag is not honoured (Wine), the count
        // tells: an instance beside ours belongs to whoever made the name,
        // and they set how many there may be.
        DWORD maxInstances = 0;
        DWORD instances = 0;
        if (::GetNamedPipeInfo(pipe.get(), nullptr, nullptr, nullptr, &maxInstances) &&
            ::GetNamedPipeHandleStateW(pipe.get(), nullptr, &instances, nullptr, nullptr, nullptr, 0) &&
            maxInstances == 1 && instances == 1) {
            return true;
        }
        pipe.reset();
        restoreProblem = NameTakenProblem();
        return false;
    }

    std::string NameTakenProblem() const {
        return "the restore pipe " + Narrow(pipeName) +
               " exists already, made by another process; a second start cannot bring this window back";
    }

    bool CreateFirstInstance() {
        OwnerOnlySecurity security(CurrentUserSid());
        if (security.Attributes() == nullptr) {
            restoreProblem =
                "no restore pipe: this process's own user is unknown (" + WindowsErrorText(::GetLastError()) + ")";
            return false;
        }
        pipe = UniqueFd(::CreateNamedPipeW(pipeName.c_str(),
                                           PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                           1, 0, 64, 0, security.Attributes()));
        if (pipe.valid()) return true;
        const DWORD error = ::GetLastError();
        restoreProblem =
            error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY
                ? NameTakenProblem()
                : "the restore pipe " + Narrow(pipeName) + " cannot be made (" + WindowsErrorText(error) + ")";
        return false;
    }

    // One client at a time on the one instance, which stays ours between
    // clients: closing it would free the name for anyone to take.
    void Listen(const std::function<void()>& onRestore) const {
        for (;;) {
            const bool ready = AwaitClient(pipe.get(), stop.get());
            if (::WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;
            const bool restore = ready && ReadsRestoreRequest(pipe.get());
            if (!::DisconnectNamedPipe(pipe.get())) return;
            if (!restore) continue;
            try {
                onRestore();
            } catch (...) {
                // A failing restore must not end the listening for good.
            }
        }
    }

    // Empty when the server at the other end of `client` runs as our user;
    // else why we do not talk to it.
    std::string ServerProblem(HANDLE client) const {
        ULONG server = 0;
        if (!::GetNamedPipeServerProcessId(client, &server)) {
            return "the restore pipe " + Narrow(pipeName) + " does not tell its server (" +
                   WindowsErrorText(::GetLastError()) + "); not handing over";
        }
        if (!RunsAsCurrentUser(static_cast<pid_t>(server))) {
            return "the restore pipe " + Narrow(pipeName) + " is served by process " + std::to_string(server) +
                   ", which does not run as this user; not handing over";
        }
        return {};
    }
};

SingleInstance::SingleInstance(std::string name) : impl_(std::make_unique<Impl>()) {
    const std::wstring object = ObjectName(name);
    impl_->mutexName = L"Local\\" + object;
    impl_->pipeName = L"\\\\.\\pipe\\" + object;
}

SingleInstance::~SingleInstance() = default;

const std::string& SingleInstance::GuardProblem() const { return impl_->guardProblem; }

const std::string& SingleInstance::RestoreProblem() const { return impl_->restoreProblem; }

bool SingleInstance::Acquire(std::chrono::milliseconds timeout) {
    Impl& impl = *impl_;
    if (impl.owned) return true;
    if (!impl.mutex.valid()) {
        impl.mutex = OwnedHandle(::CreateMutexW(nullptr, FALSE, impl.mutexName.c_str()));
        // Better two launchers than none: a lock that cannot be made must not
        // become a way to keep the player out.
        if (!impl.mutex.valid()) {
            impl.guardProblem =
                "no one-instance mutex (error " + std::to_string(::GetLastError()) + "); running without the guard";
            return true;
        }
    }
    // An abandoned mutex is one whose holder ended without letting go: ours now.
    const DWORD result = ::WaitForSingleObject(impl.mutex.get(), static_cast<DWORD>(timeout.count()));
    impl.owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return impl.owned;
}

bool SingleInstance::ListenForRestore(std::function<void()> onRestore) {
    Impl& impl = *impl_;
    if (!impl.owned || impl.listener.joinable() || !onRestore || !impl.stop.valid()) return false;
    if (!impl.CreatePipe()) return false;
    try {
        impl.listener = std::thread([&impl, callback = std::move(onRestore)] { impl.Listen(callback); });
    } catch (const std::system_error&) {
        impl.pipe.reset();
        return false;
    }
    return true;
}

bool SingleInstance::RequestRestore() {
    Impl& impl = *impl_;
    if (!impl.guardProblem.empty()) return false;
    const std::wstring& name = impl.pipeName;
    const auto deadline = std::chrono::steady_clock::now() + kPipeWait;
    while (std::chrono::steady_clock::now() < deadline) {
        // Identification only: the server may learn who asks, never act as us.
        UniqueFd pipe(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        if (pipe.valid()) {
            impl.restoreProblem = impl.ServerProblem(pipe.get());
            if (!impl.restoreProblem.empty()) return false;
            DWORD written = 0;
            return ::WriteFile(pipe.get(), kRestoreRequest.data(), static_cast<DWORD>(kRestoreRequest.size()), &written,
                               nullptr) &&
                   written == kRestoreRequest.size();
        }
        // The running instance's pipe is busy with another client, or not
        // made yet.
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PIPE_BUSY) {
            impl.restoreProblem =
                "the restore pipe " + Narrow(name) + " cannot be opened (" + WindowsErrorText(error) + ")";
            return false;
        }
        std::this_thread::sleep_for(kPipeRetryInterval);
    }
    return false;
}

}  // namespace launcher::platform
