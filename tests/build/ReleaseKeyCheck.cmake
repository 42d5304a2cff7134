# Configures the project as an optimised build without a release key and
# expects configuration to stop with a message that names both ways out; then
# runs the key guard alone on a small project for every spelling of the build
# type: only Debug, in any case, may go without the studio's key. A build that
# goes ahead leaves the development key readable by its owner only, even one
# an older openssl left readable by others.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${WORK_DIR}")

# The whole project, with the lower-case spelling CMake takes as Release.
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/project" -G Ninja
                        -DCMAKE_BUILD_TYPE=release -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCHMARKS=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(result EQUAL 0)
  file(REMOVE_RECURSE "${WORK_DIR}")
  message(FATAL_ERROR "a release build without LAUNCHER_UPDATE_PUBLIC_KEY was configured:\n${output}")
endif()
foreach(expected "LAUNCHER_UPDATE_PUBLIC_KEY=" "LAUNCHER_TRUST_DEVELOPMENT_KEY=ON")
  string(FIND "${errors}" "${expected}" at)
  if(at EQUAL -1)
    file(REMOVE_RECURSE "${WORK_DIR}")
    message(FATAL_ERROR "the refusal does not name ${expected}:\n${errors}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${WORK_DIR}/guard")
file(WRITE "${WORK_DIR}/guard/CMakeLists.txt"
     "cmake_minimum_required(VERSION 3.25)\nproject(KeyGuard NONE)\ninclude(\"${SOURCE_DIR}/cmake/Endpoints.cmake\")\n")
set(problems "")
# build type | expected: refused or configured
foreach(case "release|refused" "RELEASE|refused" "relwithdebinfo|refused" "MinSizeRel|refused"
             "minsizerel|refused" "Profile|refused" "|refused" "Debug|configured" "debug|configured"
             "DEBUG|configured")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 type)
  list(GET fields 1 expected)
  set(build "${WORK_DIR}/guard-build")
  file(REMOVE_RECURSE "${build}")
  file(MAKE_DIRECTORY "${build}/signing")
  execute_process(COMMAND openssl genpkey -algorithm ed25519 -out "${build}/signing/dev-signing-key.pem"
                  RESULT_VARIABLE key_result)
  file(CHMOD "${build}/signing/dev-signing-key.pem" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${WORK_DIR}/guard" -B "${build}" "-DCMAKE_BUILD_TYPE=${type}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(result EQUAL 0)
    set(got configured)
  else()
    set(got refused)
  endif()
  if(NOT key_result EQUAL 0)
    string(APPEND problems "build type '${type}': could not make a key\n")
  elseif(NOT got STREQUAL expected)
    string(APPEND problems "build type '${type}': ${got}, expected ${expected}:\n${errors}\n")
  elseif(got STREQUAL "configured")
    execute_process(COMMAND stat -c %a "${build}/signing/dev-signing-key.pem" OUTPUT_VARIABLE mode
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT mode STREQUAL "600")
      string(APPEND problems "build type '${type}': the development key is left with mode ${mode}\n")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${problems}")
endif()
message(STATUS "refused as expected")
