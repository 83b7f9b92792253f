# The dry run's report, the same on Linux and under Wine apart from what it names as left alone
# (the registry file, or the settings key): on settings that hold only the defaults, the legacy
# example is imported, then a dry run of the complete example prints dry_run_report.txt and one
# of the legacy example finds it in sync. The includer defines run_command(STATUS ARGUMENT...),
# which fails unless the command exits with STATUS and sets `output` to its standard output with
# plain newlines, and fail(MESSAGE), which ends the test.
function(expect_dry_run_reports left_alone legacy complete)
  run_command(0 import ${legacy})
  file(READ ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dry_run_report.txt expected)
  set(LEFT_ALONE "${left_alone}")
  string(CONFIGURE "${expected}" expected @ONLY)
  run_command(3 import --dry-run ${complete})
  if(NOT output STREQUAL expected)
    fail("the dry run's report differs:\n${output}\nexpected:\n${expected}")
  endif()
  run_command(0 import --dry-run ${legacy})
  if(NOT output STREQUAL "Nothing would change (dry run: ${left_alone} is left as it was).\n")
    fail("the dry run of the imported document reports:\n${output}")
  endif()
endfunction()
