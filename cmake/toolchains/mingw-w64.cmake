# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads,
# for std::thread). LAUNCHER_WINDOWS_DEPS names the prefix that
# scripts/windows/build-deps.sh made; everything is linked statically, so an
# executable needs no DLL beside it but Windows' own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(launcher_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${launcher_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${launcher_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${launcher_mingw}-windres)
set(CMAKE_AR ${launcher_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${launcher_mingw}-ranlib CACHE FILEPATH "")

if(NOT LAUNCHER_WINDOWS_DEPS AND DEFINED ENV{LAUNCHER_WINDOWS_DEPS})
  set(LAUNCHER_WINDOWS_DEPS "$ENV{LAUNCHER_WINDOWS_DEPS}")
endif()
# try_compile projects see the cache variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LAUNCHER_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${launcher_mingw} ${LAUNCHER_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(LAUNCHER_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${LAUNCHER_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(Boost_INCLUDE_DIR "${LAUNCHER_WINDOWS_DEPS}/boost-include" CACHE PATH "")
  set(Boost_NO_BOOST_CMAKE ON CACHE BOOL "")
endif()
set(ZLIB_USE_STATIC_LIBS ON)
set(OPENSSL_USE_STATIC_LIBS ON)

# The C and C++ runtimes and winpthreads go into each executable.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows programs run here through Wine: ctest and try_run start them with it.
find_program(LAUNCHER_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(LAUNCHER_WINE64 NAMES wine64)
if(LAUNCHER_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LAUNCHER_WINE64})
endif()
