# The core libraries compiled again with coverage and AddressSanitizer, so
# that a fuzzer sees inside the code it feeds; the libraries themselves stay
# as they are. A copy takes the original's sources, definitions and
# libraries, each library of ours replaced by its instrumented copy, so that
# no fuzzer links a function twice.
#
#   launcher_add_instrumented(<original> [SOURCES <files of the original's folder>] [LIBS <libraries>])
#
# makes <original>_instrumented; SOURCES takes a part of the folder only
# (LIBS then names what that part needs).
function(launcher_add_instrumented original)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  get_target_property(folder ${original} SOURCE_DIR)
  if(arg_SOURCES)
    list(TRANSFORM arg_SOURCES PREPEND ${folder}/ OUTPUT_VARIABLE sources)
  else()
    get_target_property(sources ${original} SOURCES)
    list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/]")
  endif()
  if(arg_LIBS)
    set(libraries ${arg_LIBS})
  else()
    get_target_property(libraries ${original} LINK_LIBRARIES)
    list(REMOVE_ITEM libraries launcher_warnings)
    list(TRANSFORM libraries APPEND _instrumented REGEX "^launcher_")
  endif()
  set(copy ${original}_instrumented)
  add_library(${copy} STATIC ${sources})
  target_include_directories(${copy} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  get_target_property(definitions ${original} COMPILE_DEFINITIONS)
  if(definitions)
    target_compile_definitions(${copy} PRIVATE ${definitions})
  endif()
  target_compile_options(${copy} PRIVATE -fsanitize=fuzzer-no-link,address)
  target_link_libraries(${copy} PRIVATE launcher_warnings PUBLIC ${libraries})
endfunction()

# A libFuzzer executable from the sources of its folder.
function(launcher_add_fuzzer name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(${name} PRIVATE launcher_warnings ${arg_LIBS})
endfunction()
