// The demo game's client: a stand-in executable that carries a version note,
// so that the launcher's client check and its signed download have something
// real to work on.

#include <cstdio>

int main(int argc, char** argv) {
    std::printf("Varnel demo client started with %d arguments\n", argc - 1);
    for (int i = 1; i < argc; ++i) std::printf("  %s\n", argv[i]);
    return 0;
}
