# Fails unless LIBRARY's dynamic symbol table defines exactly the names in EXPECTED (sorted) and,
# when IMPORT_PATTERN is given, the names it leaves undefined that match the pattern are exactly
# those in IMPORTS (sorted).

# The names nm lists with `which` (--defined-only or --undefined-only) that match `pattern`,
# sorted. Version nodes of the linker script are not symbols of the library.
function(dynamic_symbols which pattern out)
  execute_process(COMMAND nm -D ${which} ${LIBRARY} OUTPUT_VARIABLE table RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${table}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    if(NOT line MATCHES " A " AND name MATCHES "${pattern}")
      list(APPEND names ${name})
    endif()
  endforeach()
  list(SORT names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

dynamic_symbols(--defined-only "." names)
if(NOT names STREQUAL "${EXPECTED}")
  message(FATAL_ERROR "${LIBRARY} defines: ${names}")
endif()

if(DEFINED IMPORT_PATTERN)
  dynamic_symbols(--undefined-only "${IMPORT_PATTERN}" imports)
  if(NOT imports STREQUAL "${IMPORTS}")
    message(FATAL_ERROR "${LIBRARY} imports: ${imports}")
  endif()
endif()
