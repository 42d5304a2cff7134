# The tests of the Windows build (cmake/toolchains/mingw-w64.cmake), each run
# under wine64, which the toolchain names as the emulator: the launcher's
# start, the core's unit tests that need no test server, and the Win32
# platform layer. Wine keeps its prefix in the build folder; it needs no
# display and, with Mono and Gecko switched off, nothing from outside.
find_package(GTest REQUIRED)

set(LAUNCHER_WINE_ENVIRONMENT
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix"
  "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"
  "DISPLAY="
  "WAYLAND_DISPLAY=")

# One Wine session serves the whole run (wine-session.sh says why); starting
# it also makes the prefix, once, before any test: two first starts at once
# would each try to make it.
add_test(NAME windows_wine_session_start
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh start ${CMAKE_BINARY_DIR}/wine-prefix)
set_tests_properties(windows_wine_session_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
add_test(NAME windows_wine_session_stop
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine-session.sh stop ${CMAKE_BINARY_DIR}/wine-prefix)
set_tests_properties(windows_wine_session_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)

add_library(launcher_windows_test_support STATIC
  ${CMAKE_SOURCE_DIR}/tests/support/TempDir.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/RandomBytes.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/Utf16.cpp)
target_include_directories(launcher_windows_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(launcher_windows_test_support PUBLIC GTest::gtest launcher_platform)
target_compile_definitions(launcher_windows_test_support PUBLIC
  LAUNCHER_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/../shared/fixtures"
  LAUNCHER_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# launcher_add_windows_test(NAME SOURCES sources... LIBS libs...): one ctest
# test per executable, since listing each case would start Wine once more.
function(launcher_add_windows_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE launcher_warnings launcher_windows_test_support GTest::gtest_main ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${LAUNCHER_WINE_ENVIRONMENT}" TIMEOUT 600)
endfunction()

add_test(NAME windows_launcher_version COMMAND launcher --version)
set_tests_properties(windows_launcher_version PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${LAUNCHER_WINE_ENVIRONMENT}" TIMEOUT 120
  PASS_REGULAR_EXPRESSION "^launcher ${PROJECT_VERSION}")

# The release archive (cpack -G ZIP), unpacked and started as a player would.
add_test(NAME windows_release_archive
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check-release-archive.sh ${CMAKE_BINARY_DIR}
          ${CMAKE_CROSSCOMPILING_EMULATOR} ${PROJECT_VERSION})
set_tests_properties(windows_release_archive PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${LAUNCHER_WINE_ENVIRONMENT}" TIMEOUT 300)

set(core "${CMAKE_SOURCE_DIR}/tests/core")
launcher_add_windows_test(windows_core_tests
  SOURCES
    ${core}/locale/LocalizerTest.cpp
    ${core}/status/StatusTest.cpp ${core}/status/ProgressTextTest.cpp
    ${core}/trace/ErrorReportTest.cpp ${core}/trace/LogTest.cpp
    ${core}/xml/XmlLimitsTest.cpp ${core}/xml/XmlFileTest.cpp
  LIBS launcher_locale launcher_status launcher_trace launcher_xml)
launcher_add_windows_test(windows_vcdiff_tests
  SOURCES
    ${core}/patch/vcdiff/DeltaTestSupport.cpp ${core}/patch/vcdiff/FixtureVectorsTest.cpp
    ${core}/patch/vcdiff/MalformedDeltaTest.cpp ${core}/patch/vcdiff/PatchFileTest.cpp
  LIBS launcher_vcdiff)

launcher_add_windows_test(windows_update_tests
  SOURCES
    ${core}/protocol/SampledAdler32Test.cpp ${core}/update/ReleaseDecisionsTest.cpp
    ${core}/protocol/ServerQuestionsTest.cpp ${core}/update/ReachabilityProbeTest.cpp
  LIBS launcher_update)
target_compile_definitions(windows_update_tests PRIVATE "LAUNCHER_TEST_PUBLIC_KEY=\"${LAUNCHER_EFFECTIVE_PUBLIC_KEY}\"")

# The platform layer's own tests for Windows.
file(GLOB windows_platform_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/platform/*.cpp)
launcher_add_windows_test(windows_platform_tests SOURCES ${windows_platform_tests} LIBS launcher_platform)
add_executable(windows_process_probe ${CMAKE_CURRENT_LIST_DIR}/probe/ProcessProbe.cpp)
target_link_libraries(windows_process_probe PRIVATE shell32)
launcher_embed_version_note(windows_process_probe 1 2 3 4)
add_dependencies(windows_platform_tests windows_process_probe)
target_compile_definitions(windows_platform_tests PRIVATE PROCESS_PROBE_PATH="$<TARGET_FILE:windows_process_probe>")

# The next launcher build for Windows: the same program with a higher version
# resource, which the Wine end-to-end test (tests/endtoend/WineUpdateTest.cpp)
# publishes as the updater.
add_executable(launcher-next ${CMAKE_SOURCE_DIR}/src/app/launcher/main.cpp)
target_link_libraries(launcher-next PRIVATE launcher_warnings launcher_app)
math(EXPR launcher_next_tag "${PROJECT_VERSION_TWEAK} + 1")
launcher_embed_version_note(launcher-next ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR}
                            ${PROJECT_VERSION_PATCH} ${launcher_next_tag})
