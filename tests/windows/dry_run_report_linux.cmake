# The Linux command's dry run on the documents the Wine test uses, with a registry file of its
# own: its report is the one in dry_run_report.txt, which the Windows command must print too.
#   cmake -DCOMMAND=... -DEXAMPLES=... -DWORK_DIR=... -P dry_run_report_linux.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/dry_run_report.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(registry ${WORK_DIR}/registry.txt)

macro(fail)
  message(FATAL_ERROR ${ARGN})
endmacro()

function(run_command expected_status)
  execute_process(COMMAND ${COMMAND} --registry ${registry} ${ARGN}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL expected_status)
    fail("cloudscan-config ${ARGN} exited with ${status}, expected ${expected_status}:\n"
         "${output}${errors}")
  endif()
  set(output "${output}" PARENT_SCOPE)
endfunction()

expect_dry_run_reports("the registry file ${registry}" ${EXAMPLES}/orvane-5.4.0-legacy.xml
                       ${EXAMPLES}/orvane-6.0.0.xml)
