// Started by the process tests: writes to the file named by its first argument
// the number of descriptors above 2 it inherited, its working folder and its
// further arguments, each ended by a NUL, and exits with the count of those
// further arguments.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 255;
    int inherited = 0;
    for (int fd = 3; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) ++inherited;
    }
    char folder[PATH_MAX] = {};
    if (::getcwd(folder, sizeof(folder)) == nullptr) return 254;

    std::ofstream out(argv[1], std::ios::binary);
    out << inherited << '\0' << folder << '\0';
    for (int i = 2; i < argc; ++i) out << argv[i] << '\0';
    return out ? argc - 2 : 253;
}
