# Every target of ours gets the same warning set through this interface library.
add_library(launcher_warnings INTERFACE)
target_compile_options(launcher_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
# Trace frames and error reports name source files relative to the tree.
target_compile_options(launcher_warnings INTERFACE
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=)
# GCC 12 reports -Wrestrict inside std::string's own concatenation at -O3 (a
# known false positive of that release); the warning stays on elsewhere.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(launcher_warnings INTERFACE -Wno-restrict)
endif()
