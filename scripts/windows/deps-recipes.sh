# What build-deps.sh builds and how: the pinned Debian source packages and
# one recipe each, every library static for 64-bit Windows. The cache key
# covers this file, so a changed recipe builds afresh. Sourced by
# build-deps.sh, which provides fetch, locked, $work, $prefix, $host, $jobs
# and the version of each package in ${version[NAME]}.

# Versions of Debian 12. A version the mirror no longer serves (a security
# upload replaced it) is taken at the mirror's version instead, and the key
# follows it.
pinned=(
  libdeflate=1.14-1
  libzip=1.7.3-1
  openssl=3.0.22-1~deb12u2
  curl=7.88.1-10+deb12u15
  libtorrent-rasterbar=2.0.8-1
  googletest=1.12.1-0.2
)

steps=(libdeflate libzip openssl curl libtorrent googletest)

# The cross compiler as CMake projects of the libraries take it.
write_toolchain() {
  cat >"$work/toolchain.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TOOLCHAIN
}

cmake_build() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  locked cmake --build "$build" -j"$jobs" >&2
  cmake --install "$build" >&2
}

build_libdeflate() {
  fetch libdeflate
  local source="$work/libdeflate"
  # The Makefile names the static library "libdeflatestatic.lib" for Windows.
  locked make -C "$source" -j"$jobs" CC="$host-gcc-posix" AR="$host-ar" STATIC_LIB_SUFFIX=.a libdeflate.a >&2
  install -m644 "$source/libdeflate.a" "$prefix/lib/"
  install -m644 "$source/libdeflate.h" "$prefix/include/"
  cat >"$prefix/lib/pkgconfig/libdeflate.pc" <<PC
prefix=$prefix
Name: libdeflate
Description: Fast implementation of DEFLATE, zlib, and gzip
Version: ${version[libdeflate]%%-*}
Libs: -L\${prefix}/lib -ldeflate
Cflags: -I\${prefix}/include
PC
}

build_libzip() {
  fetch libzip
  cmake_build "$work/libzip" "$work/libzip-build" \
    -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_openssl() {
  fetch openssl
  local source="$work/openssl"
  # Only the two libraries: no programs, tests, engines or manuals.
  (cd "$source" && CC=gcc-posix ./Configure mingw64 no-shared no-tests no-engine no-dso \
    --cross-compile-prefix="$host-" --prefix="$prefix" --libdir=lib >&2)
  locked make -C "$source" -j"$jobs" build_libs >&2
  make -C "$source" install_dev >&2
}

build_curl() {
  fetch curl
  # HTTP and HTTPS only, on the OpenSSL built above.
  cmake_build "$work/curl" "$work/curl-build" \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON \
    -DCURL_USE_SCHANNEL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_DISABLE_LDAP=ON -DENABLE_MANUAL=OFF \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON
}

build_libtorrent() {
  fetch libtorrent-rasterbar
  cmake_build "$work/libtorrent-rasterbar" "$work/libtorrent-build" \
    -Dpython-bindings=OFF -Dbuild_examples=OFF -Dbuild_tests=OFF -Dbuild_tools=OFF \
    -DBoost_INCLUDE_DIR="$prefix/boost-include" -DBoost_NO_BOOST_CMAKE=ON -DBoost_NO_SYSTEM_PATHS=ON \
    -DOPENSSL_ROOT_DIR="$prefix" -DOPENSSL_USE_STATIC_LIBS=ON -DCMAKE_CXX_STANDARD=17
}

build_googletest() {
  fetch googletest
  cmake_build "$work/googletest" "$work/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

