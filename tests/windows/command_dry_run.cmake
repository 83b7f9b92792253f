# cloudscan-config.exe import --dry-run under Wine, on a Wine prefix of its own, so that its
# registry starts with nothing but Wine's own keys.
# The dry run's report is the Linux command's; its status is 0 in sync, 3 would change and 1 for
# a failure (a document that does not load, a settings key this user may not open or create for
# writing, a product key it cannot copy); and after every dry run the product's key holds the
# same values byte for byte and no scratch key is left below HKEY_CURRENT_USER\Software.
#   cmake -DWINE=... -DCOMMAND=... -DFIXTURE=... -DEXAMPLES=... -DWORK_DIR=... -P command_dry_run.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/dry_run_report.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
file(WRITE ${WORK_DIR}/malformed.xml "<orvane_configuration><cloudscan></orvane_configuration>")
# Wine's drive Z: is the Linux root: the command gets Windows paths, as on Windows.
set(legacy "Z:${EXAMPLES}/orvane-5.4.0-legacy.xml")
set(complete "Z:${EXAMPLES}/orvane-6.0.0.xml")
set(malformed "Z:${WORK_DIR}/malformed.xml")
set(settings_key_name "HKEY_LOCAL_MACHINE\\software\\Halvex\\Orvane\\OV_CLOUDSCAN")

include(${CMAKE_CURRENT_LIST_DIR}/command_fixture.cmake)

# expect_dry_run(TITLE STATUS TEXT [with-access KEY read|none] ARGUMENT...): the dry run exits
# with STATUS and prints TEXT (on standard error when STATUS is 1), the product's key is as it
# was and no scratch key is left. expect_diff(...) does the same for diff.
set(scratch_command import --dry-run)
function(expect_diff)
  set(scratch_command diff)
  expect_dry_run(${ARGV})
endfunction()
function(expect_dry_run title expected_status text)
  product_key_values(before)
  if(ARGV3 STREQUAL "with-access")
    list(SUBLIST ARGN 0 3 access)
    list(SUBLIST ARGN 3 -1 arguments)
    run_under_wine(${expected_status} ${FIXTURE} ${access} "Z:${COMMAND}" ${scratch_command} ${arguments})
  else()
    run_command(${expected_status} ${scratch_command} ${ARGN})
  endif()
  if(expected_status EQUAL 1)
    set(printed "${errors}")
  else()
    set(printed "${output}")
  endif()
  string(FIND "${printed}" "${text}" at)
  if(at EQUAL -1)
    fail("${title}: the dry run did not print ${text}")
  endif()
  product_key_values(after)
  if(NOT after STREQUAL before)
    fail("${title}: the dry run changed the product's key from\n${before}\nto\n${after}")
  endif()
  run_under_wine(0 reg query "HKCU\\Software")
  string(FIND "${output}" "cloudscan-config" at)
  if(NOT at EQUAL -1)
    fail("${title}: the dry run left its scratch key behind:\n${output}")
  endif()
endfunction()

# No settings key yet: the dry run reports what the import would create, and creates nothing.
expect_dry_run("no settings key yet" 3 " would change (dry run: the registry key ${settings_key_name} is left as it was):" ${complete})
product_key_values(values)
if(NOT values STREQUAL "absent\n")
  fail("the dry run created the product's key:\n${values}")
endif()

expect_dry_run_reports("the registry key ${settings_key_name}" ${legacy} ${complete})

# The product's key also holds values of every kind beside the settings key, which the copy
# carries and the dry run leaves as they are.
run_under_wine(0 ${FIXTURE} seed)
expect_dry_run("in sync" 0 "Nothing would change" ${legacy})
expect_dry_run("would change, as JSON" 3 "\"dry_run\": true,\n  \"registry_file\": null,\n  \"refused\": false,\n  \"changed\": true" --json ${complete})
expect_dry_run("a malformed document" 1 "import of ${malformed} failed: it is not well-formed XML" ${malformed})
expect_dry_run("a settings key this user may only read" 1
  "cloudscan-config: the import would fail: this user may not open the registry key ${settings_key_name} for reading and writing (access denied)"
  with-access "software\\Halvex\\Orvane\\OV_CLOUDSCAN" read ${complete})
# diff asks for no write access: an account that may only read the settings key sees the drift.
expect_diff("diff, a settings key this user may only read" 3 "\"changed\": true"
  with-access "software\\Halvex\\Orvane\\OV_CLOUDSCAN" read --json ${complete})
expect_diff("diff, in sync" 0 "Nothing would change" ${legacy})
expect_diff("diff, a key beside it that this user may not read" 1
  "cloudscan-config: cannot copy the registry key HKEY_LOCAL_MACHINE\\software\\Halvex\\Orvane for the diff (access denied)"
  with-access "software\\Halvex\\Orvane\\OV_SCHEDULER" none ${complete})

# "-" is standard input, a redirected file or a pipe, named <stdin>; export - writes the document
# to standard output. No copy of it is left in this user's temporary folder.
set(input_file ${EXAMPLES}/orvane-6.0.0.xml)
expect_diff("diff of a redirected file" 3 "would change" -)
set(piped_file ${EXAMPLES}/orvane-6.0.0.xml)
expect_dry_run("a dry run of a pipe" 3 " would change (dry run" -)
set(piped_file ${WORK_DIR}/malformed.xml)
run_command(5 check -)
if(NOT output MATCHES "^<stdin>:1:[0-9]+: error: ")
  fail("check - did not name <stdin>:\n${output}")
endif()
set(piped_file ${EXAMPLES}/template.xml)
run_command(0 export -)
if(NOT output MATCHES "<cloudscan>.*</cloudscan>")
  fail("export - did not write the exported document:\n${output}")
endif()
unset(piped_file)
unset(input_file)
file(GLOB temporary_folders LIST_DIRECTORIES true ${WORK_DIR}/wine-prefix/drive_c/users/*/Temp
     ${WORK_DIR}/wine-prefix/drive_c/users/*/AppData/Local/Temp)
if(NOT temporary_folders)
  fail("no temporary folder in the Wine prefix to look into")
endif()
list(TRANSFORM temporary_folders APPEND /cloudscan-config-*)
file(GLOB left_behind LIST_DIRECTORIES true ${temporary_folders})
if(left_behind)
  fail("standard input's copy was left behind: ${left_behind}")
endif()

expect_dry_run("a key beside it that this user may not read" 1
  "cloudscan-config: cannot copy the registry key HKEY_LOCAL_MACHINE\\software\\Halvex\\Orvane for the dry run (access denied)"
  with-access "software\\Halvex\\Orvane\\OV_SCHEDULER" none ${complete})

# The real import reports the changes its dry run reported, and is then in sync.
run_command(3 import --dry-run ${complete})
string(REGEX REPLACE "^[^\n]*\n" "" dry_changes "${output}")
run_command(0 import ${complete})
string(REGEX REPLACE "^[^\n]*\n" "" changes "${output}")
if(NOT changes STREQUAL dry_changes)
  fail("the import reported\n${changes}\nits dry run\n${dry_changes}")
endif()
expect_dry_run("in sync after the import" 0 "Nothing would change" ${complete})

# A settings key that is not there, below a product key that this user may only read: the
# module could not create it.
run_under_wine(0 reg delete "HKLM\\software\\Halvex\\Orvane\\OV_CLOUDSCAN" /f)
expect_dry_run("a settings key this user may not create" 1
  "the import would fail: the registry key ${settings_key_name} does not exist yet, and this user may not create it below HKEY_LOCAL_MACHINE\\software\\Halvex\\Orvane (access denied)"
  with-access "software\\Halvex\\Orvane" read ${complete})

stop_own_wine_prefix()
file(REMOVE_RECURSE ${WORK_DIR}/wine-prefix)
