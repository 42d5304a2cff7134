// Loaded into publish-update (LD_PRELOAD), it plays whoever can write the
// publication folder but holds no key: just before the publisher opens a
// file of a given name for the N-th time, it writes other bytes into a live
// file in place, keeping its inode, as that file's owner could at any
// moment. Tied to an open for reading, the write lands at the same point of
// every run: after the publisher has read the file once, before anything it
// reads next.
//
//   LAUNCHER_TRAP_NAME    the file name whose opens are counted
//   LAUNCHER_TRAP_OPEN    before which open of it for reading the write is made (1, 2, ...)
//   LAUNCHER_TRAP_TARGET  the live file written into
//   LAUNCHER_TRAP_SOURCE  the bytes written into it
//
// It says "trap: wrote TARGET" on standard error when it did.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> g_opens{0};

bool NamesWatchedFile(const char* path) {
    const char* name = std::getenv("LAUNCHER_TRAP_NAME");
    if (name == nullptr || path == nullptr) return false;
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

void Say(const char* text) {
    const ssize_t ignored = ::write(2, text, std::strlen(text));
    (void)ignored;
}

// Raw system calls: the trap must not count its own opens.
void WriteInPlace(const char* source, const char* target) {
    const int in = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, source, O_RDONLY | O_CLOEXEC));
    const int out = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, target, O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (in >= 0 && out >= 0) {
        char buffer[65536];
        for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) > 0;) {
            if (::write(out, buffer, static_cast<std::size_t>(got)) != got) break;
        }
        Say("trap: wrote ");
        Say(target);
        Say("\n");
    }
    if (in >= 0) ::close(in);
    if (out >= 0) ::close(out);
}

void Watch(const char* path, bool forReading) {
    if (!forReading || !NamesWatchedFile(path)) return;
    const char* when = std::getenv("LAUNCHER_TRAP_OPEN");
    const char* source = std::getenv("LAUNCHER_TRAP_SOURCE");
    const char* target = std::getenv("LAUNCHER_TRAP_TARGET");
    if (when == nullptr || source == nullptr || target == nullptr) return;
    if (++g_opens == std::atoi(when)) WriteInPlace(source, target);
}

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool ReadsOnly(int flags) { return (flags & O_ACCMODE) == O_RDONLY; }
bool ReadsOnly(const char* mode) { return mode != nullptr && mode[0] == 'r' && std::strchr(mode, '+') == nullptr; }

mode_t ModeOf(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    Watch(path, ReadsOnly(flags));
    return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    Watch(path, ReadsOnly(flags));
    return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    Watch(path, ReadsOnly(flags));
    return Next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    Watch(path, ReadsOnly(flags));
    return Next<int (*)(int, const char*, int, ...)>("openat64")(folder, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    Watch(path, ReadsOnly(flags));
    return Next<int (*)(const char*, int)>("__open_2")(path, flags);
}

int __open64_2(const char* path, int flags) {
    Watch(path, ReadsOnly(flags));
    return Next<int (*)(const char*, int)>("__open64_2")(path, flags);
}

FILE* fopen(const char* path, const char* mode) {
    Watch(path, ReadsOnly(mode));
    return Next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    Watch(path, ReadsOnly(mode));
    return Next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}

}  // extern "C"
