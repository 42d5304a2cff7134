# launcher_add_core_module(NAME name [SUBFOLDERS folder...] [PRIVATE_LIBS lib...] [PUBLIC_LIBS lib...]
#                          [PRIVATE_DEFINITIONS definition...])
# One folder of src/core as the static library launcher_<name>: every .cpp
# file of the folder (and of SUBFOLDERS, whose files are not for other
# folders), included as "core/<folder>/...", built with our warnings.
# PUBLIC_LIBS are what its headers need; third-party libraries stay PRIVATE.
function(launcher_add_core_module)
  cmake_parse_arguments(ARG "" "NAME" "SUBFOLDERS;PRIVATE_LIBS;PUBLIC_LIBS;PRIVATE_DEFINITIONS" ${ARGN})
  if(NOT ARG_NAME)
    message(FATAL_ERROR "launcher_add_core_module needs a NAME")
  endif()
  set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder ${ARG_SUBFOLDERS})
    list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  set(target launcher_${ARG_NAME})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE launcher_warnings ${ARG_PRIVATE_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
  if(ARG_PRIVATE_DEFINITIONS)
    target_compile_definitions(${target} PRIVATE ${ARG_PRIVATE_DEFINITIONS})
  endif()
endfunction()
