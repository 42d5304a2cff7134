# Every target of ours gets the same warning set through this interface library.
add_library(launcher_warnings INTERFACE)
target_compile_options(launcher_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
# Trace frames and error reports name source files relative to the tree.
target_compile_options(launcher_warnings INTERFACE
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
