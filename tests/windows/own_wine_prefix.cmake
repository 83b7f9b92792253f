# A Wine prefix of a command test's own, below WORK_DIR, with a server of its own: the command
# imports into the prefix's real HKEY_LOCAL_MACHINE, which the suite's other processes (exporters
# that the kill tests start, other command tests) would otherwise read and write meanwhile.
# The server is up, and wineboot done, before the first test process, with nothing inherited from
# the script's pipes: a server started by a captured process would hold them open.
#   include(own_wine_prefix.cmake) with WINE and WORK_DIR set; run_under_wine(STATUS PROGRAM
#   ARGUMENT...) runs a program of the test (in `run_directory` when the caller sets it, else in
#   WORK_DIR); fail(MESSAGE) ends the test, stop_own_wine_prefix() at the end.
get_filename_component(own_wine_dir ${WINE} DIRECTORY)
set(ENV{WINEPREFIX} ${WORK_DIR}/wine-prefix)
foreach(step "${own_wine_dir}/wineserver;-p" "${WINE};wineboot;--init")
  execute_process(COMMAND ${step} INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
endforeach()

macro(stop_own_wine_prefix)
  foreach(step -k -w)
    execute_process(COMMAND ${own_wine_dir}/wineserver ${step} INPUT_FILE /dev/null
                    OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
  endforeach()
endmacro()

# A function, not a macro: a macro would read the backslashes of the message (a key's name, a
# Windows path) as escapes.
function(fail message)
  stop_own_wine_prefix()
  message(FATAL_ERROR "${message}")
endfunction()

# run_under_wine(STATUS PROGRAM ARGUMENT...): runs PROGRAM in `run_directory` (WORK_DIR when
# unset) and fails the test unless it exits with STATUS; `output` and `errors` are set in the
# caller with plain newlines. Standard input is the file `input_file` when the caller sets it, or
# a pipe from `cat` of `piped_file`.
function(run_under_wine expected_status)
  if(NOT DEFINED run_directory)
    set(run_directory ${WORK_DIR})
  endif()
  set(feeding)
  if(DEFINED piped_file)
    set(feeding COMMAND cat ${piped_file})
  elseif(DEFINED input_file)
    set(feeding INPUT_FILE ${input_file})
  endif()
  execute_process(${feeding} COMMAND ${WINE} ${ARGN} WORKING_DIRECTORY ${run_directory}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(REPLACE "\r\n" "\n" output "${output}")
  string(REPLACE "\r\n" "\n" errors "${errors}")
  message(STATUS "${ARGN}: ${status}\n${output}${errors}")
  if(NOT status EQUAL expected_status)
    fail("${ARGN} exited with ${status}, expected ${expected_status}")
  endif()
  set(output "${output}" PARENT_SCOPE)
  set(errors "${errors}" PARENT_SCOPE)
endfunction()
