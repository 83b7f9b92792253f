# Fails while docs/elements.md differs from what element_reference_tool writes from the section's
# description; `cmake --build BUILD --target element-reference` brings it up to date.
#   cmake -DTOOL=... -DCOMMITTED=... -DWRITTEN=... -P element_reference_current.cmake
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${TOOL} ${WRITTEN} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "element_reference_tool failed with ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED} ${WRITTEN} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what the section's description says (${WRITTEN}); "
                      "write it anew with: cmake --build BUILD --target element-reference")
endif()
