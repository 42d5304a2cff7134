#include "platform/SingleInstance.h"

#include <windows.h>

#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/win32/WideText.h"

// The instance lock is a named mutex in the player's session ("Local\"): the
// system drops it when the process ends, however it ends, and a later start
// takes it over then. The running instance listens for restore requests on
// a named pipe of the same name, which only this session's user can open.
namespace launcher::platform {
namespace {

constexpr std::string_view kRestoreRequest = "restore\n";
// A client that connects and says nothing must not stall the listener.
constexpr DWORD kRequestReadTimeoutMs = 1000;
// How long a second start waits for the running one's pipe to be there and free.
constexpr auto kPipeWait = std::chrono::milliseconds(2000);
// How soon a second start looks again for a pipe being made anew.
constexpr auto kPipeRetryInterval = std::chrono::milliseconds(20);

class Event {
public:
    Event() : handle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (handle_ != nullptr) ::CloseHandle(handle_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

class Pipe {
public:
    explicit Pipe(HANDLE handle) : handle_(handle) {}
    ~Pipe() {
        if (valid()) ::CloseHandle(handle_);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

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
        Event done;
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

}  // namespace

struct SingleInstance::Impl {
    std::wstring mutexName;
    std::wstring pipeName;
    std::string guardProblem;
    HANDLE mutex = nullptr;
    bool owned = false;
    Event stop;
    std::thread listener;

    ~Impl() {
        StopListening();
        if (mutex != nullptr) {
            if (owned) ::ReleaseMutex(mutex);
            ::CloseHandle(mutex);
        }
    }

    void StopListening() {
        if (!listener.joinable()) return;
        ::SetEvent(stop.get());
        listener.join();
    }

    // One pipe instance at a time: requests come seldom, and each is served
    // before the next connection is taken.
    void Listen(const std::function<void()>& onRestore) const {
        for (;;) {
            Pipe pipe(::CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                         PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                         PIPE_UNLIMITED_INSTANCES, 0, 64, 0, nullptr));
            if (!pipe.valid()) return;
            Event connected;
            OVERLAPPED connect{};
            connect.hEvent = connected.get();
            bool ready = ::ConnectNamedPipe(pipe.get(), &connect) != 0;
            if (!ready) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_PIPE_CONNECTED) {
                    ready = true;
                } else if (error == ERROR_IO_PENDING) {
                    DWORD ignored = 0;
                    ready = Finish(pipe.get(), connect, stop.get(), INFINITE, ignored);
                }
            }
            if (::WaitForSingleObject(stop.get(), 0) == WAIT_OBJECT_0) return;
            if (!ready || !ReadsRestoreRequest(pipe.get())) continue;
            try {
                onRestore();
            } catch (...) {
                // A failing restore must not end the listening for good.
            }
        }
    }
};

SingleInstance::SingleInstance(std::string name) : impl_(std::make_unique<Impl>()) {
    const std::wstring object = ObjectName(name);
    impl_->mutexName = L"Local\\" + object;
    impl_->pipeName = L"\\\\.\\pipe\\" + object;
}

SingleInstance::~SingleInstance() = default;

const std::string& SingleInstance::GuardProblem() const { return impl_->guardProblem; }

bool SingleInstance::Acquire(std::chrono::milliseconds timeout) {
    Impl& impl = *impl_;
    if (impl.owned) return true;
    if (impl.mutex == nullptr) {
        impl.mutex = ::CreateMutexW(nullptr, FALSE, impl.mutexName.c_str());
        // Better two launchers than none: a lock that cannot be made must not
        // become a way to keep the player out.
        if (impl.mutex == nullptr) {
            impl.guardProblem =
                "no one-instance mutex (error " + std::to_string(::GetLastError()) + "); running without the guard";
            return true;
        }
    }
    // An abandoned mutex is one whose holder ended without letting go: ours now.
    const DWORD result = ::WaitForSingleObject(impl.mutex, static_cast<DWORD>(timeout.count()));
    impl.owned = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return impl.owned;
}

bool SingleInstance::ListenForRestore(std::function<void()> onRestore) {
    Impl& impl = *impl_;
    if (!impl.owned || impl.listener.joinable() || !onRestore || impl.stop.get() == nullptr) return false;
    try {
        impl.listener = std::thread([&impl, callback = std::move(onRestore)] { impl.Listen(callback); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool SingleInstance::RequestRestore() {
    if (!impl_->guardProblem.empty()) return false;
    const std::wstring& name = impl_->pipeName;
    const auto deadline = std::chrono::steady_clock::now() + kPipeWait;
    while (std::chrono::steady_clock::now() < deadline) {
        Pipe pipe(::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe.valid()) {
            DWORD written = 0;
            return ::WriteFile(pipe.get(), kRestoreRequest.data(), static_cast<DWORD>(kRestoreRequest.size()), &written,
                               nullptr) &&
                   written == kRestoreRequest.size();
        }
        // Between two requests the running instance makes its pipe anew, and
        // until it does the last one is busy or gone.
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PIPE_BUSY) return false;
        std::this_thread::sleep_for(kPipeRetryInterval);
    }
    return false;
}

}  // namespace launcher::platform
