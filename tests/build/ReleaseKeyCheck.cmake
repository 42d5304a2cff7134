# Configures the project as a Release build without a release key and expects
# configuration to stop with a message that names both ways out.
file(REMOVE_RECURSE "${WORK_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}" -G Ninja -DCMAKE_BUILD_TYPE=Release
                        -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_BUILD_BENCHMARKS=OFF
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${WORK_DIR}")
if(result EQUAL 0)
  message(FATAL_ERROR "a Release build without LAUNCHER_UPDATE_PUBLIC_KEY was configured:\n${output}")
endif()
foreach(expected "LAUNCHER_UPDATE_PUBLIC_KEY=" "LAUNCHER_TRUST_DEVELOPMENT_KEY=ON")
  string(FIND "${errors}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the refusal does not name ${expected}:\n${errors}")
  endif()
endforeach()
message(STATUS "refused as expected")
