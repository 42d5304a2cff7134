# Deployment endpoints. Each is a build-time default that the launcher's
# command line can override (--update-server, --ping-host, --seed-server).
# A release build sets them to the studio's hosts, for example
#   -DLAUNCHER_UPDATE_SERVER_URL=http://update.example-studio.com:8080/
# Unconfigured builds (development, tests, the demo) stay on this machine.
set(LAUNCHER_UPDATE_SERVER_URL "http://127.0.0.1:8080/"
    CACHE STRING "Built-in update-server URL (port 8080, ends in /)")
set(LAUNCHER_PING_HOST "127.0.0.1"
    CACHE STRING "Host probed to tell a dead update server from no internet")
set(LAUNCHER_SEED_SERVER "127.0.0.1"
    CACHE STRING "Address the torrent session announces as its own (announce_ip)")
# Ed25519 public key (base64 of its DER SubjectPublicKeyInfo) that release
# manifests must be signed with. A studio sets it to its release key. A
# development key pair is always made in the build folder (never in the
# source tree): the tests sign with it. An optimised build without a release
# key would ship trusting a key anyone with the build folder holds, so it
# trusts the development key only when the builder says so by name.
set(LAUNCHER_UPDATE_PUBLIC_KEY "" CACHE STRING "Base64 DER public key of the update signing key")
option(LAUNCHER_TRUST_DEVELOPMENT_KEY
       "Let a build other than Debug without LAUNCHER_UPDATE_PUBLIC_KEY trust the development key" OFF)
# Build types are matched without regard to case by CMake itself (a "release"
# build gets the Release flags), and a custom or empty one may be optimised
# too: only a Debug build is taken for one that never ships.
string(TOUPPER "${CMAKE_BUILD_TYPE}" launcher_build_type)
if(LAUNCHER_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT LAUNCHER_TRUST_DEVELOPMENT_KEY
   AND NOT launcher_build_type STREQUAL "DEBUG")
  message(FATAL_ERROR
    "A ${CMAKE_BUILD_TYPE} build (any but Debug) needs the studio's release key: configure with "
    "-DLAUNCHER_UPDATE_PUBLIC_KEY=<base64 DER public key> "
    "(openssl pkey -in release-key.pem -pubout -outform DER | openssl base64 -A). "
    "For tests and demos only, -DLAUNCHER_TRUST_DEVELOPMENT_KEY=ON trusts the development key "
    "made in this build folder instead.")
endif()
find_program(OPENSSL_PROGRAM openssl REQUIRED)
# launcher_make_signing_key(KEY_FILE PUBLIC_KEY_VARIABLE WHAT): an Ed25519
# key in KEY_FILE, made once, readable by its owner only (publish-update
# refuses a key that group or others can read; a key made by an older
# openssl, or under another umask, is put right here); its public key, base64
# DER, in PUBLIC_KEY_VARIABLE.
function(launcher_make_signing_key key_file public_key_variable what)
  if(NOT EXISTS "${key_file}")
    get_filename_component(key_folder "${key_file}" DIRECTORY)
    file(MAKE_DIRECTORY "${key_folder}")
    execute_process(COMMAND ${OPENSSL_PROGRAM} genpkey -algorithm ed25519 -out "${key_file}"
                    RESULT_VARIABLE key_result)
    if(NOT key_result EQUAL 0)
      message(FATAL_ERROR "could not make the ${what}")
    endif()
  endif()
  file(CHMOD "${key_file}" PERMISSIONS OWNER_READ OWNER_WRITE)
  execute_process(COMMAND ${OPENSSL_PROGRAM} pkey -in "${key_file}" -pubout -outform DER
                  COMMAND ${OPENSSL_PROGRAM} base64 -A
                  OUTPUT_VARIABLE public_key RESULT_VARIABLE pub_result)
  if(NOT pub_result EQUAL 0)
    message(FATAL_ERROR "could not read the ${what}")
  endif()
  string(STRIP "${public_key}" public_key)
  set(${public_key_variable} "${public_key}" PARENT_SCOPE)
endfunction()

set(LAUNCHER_DEV_SIGNING_KEY "${CMAKE_BINARY_DIR}/signing/dev-signing-key.pem")
launcher_make_signing_key("${LAUNCHER_DEV_SIGNING_KEY}" LAUNCHER_DEV_PUBLIC_KEY "development signing key")
if(LAUNCHER_UPDATE_PUBLIC_KEY STREQUAL "")
  message(STATUS "This launcher trusts the development key in ${LAUNCHER_DEV_SIGNING_KEY}")
  set(LAUNCHER_EFFECTIVE_PUBLIC_KEY "${LAUNCHER_DEV_PUBLIC_KEY}")
else()
  set(LAUNCHER_EFFECTIVE_PUBLIC_KEY "${LAUNCHER_UPDATE_PUBLIC_KEY}")
endif()
