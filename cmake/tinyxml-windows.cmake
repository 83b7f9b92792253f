# TinyXML for the Windows build. Debian ships the library for Linux only, so its source package
# (2.6.2 with Debian's patches: TIXML_USE_STL forced, the entity and CVE fixes) is fetched with
# `apt-get source` into the build directory and compiled as a static library. apt works on a
# source list and package lists of its own below the build directory; the system's apt
# configuration and state are only read. The sources are never part of this tree.
if(TARGET tinyxml)
  return()
endif()

set(tinyxml_fetch_dir ${CMAKE_BINARY_DIR}/_tinyxml)
set(tinyxml_source_dir ${tinyxml_fetch_dir}/source)

# The Debian archive entries of the system's own apt sources (one-line and deb822 forms), turned
# into deb-src lines for the same mirror, suites and keyring.
function(tinyxml_debian_source_lines out_var)
  set(lines "")
  file(GLOB deb822_files /etc/apt/sources.list.d/*.sources)
  foreach(file IN LISTS deb822_files)
    file(READ ${file} text)
    string(REPLACE ";" "\\;" text "${text}")
    string(REPLACE "\n" ";" file_lines "${text}")
    list(APPEND file_lines "")  # a blank line ends the last stanza too
    set(stanza "")
    foreach(line IN LISTS file_lines)
      if(NOT line MATCHES "^[ \t]*$")
        string(APPEND stanza "${line}\n")
        continue()
      endif()
      foreach(field Types URIs Suites Components Signed-By Enabled)
        string(REPLACE "-" "_" name "${field}")
        set(${name} "")
        if(stanza MATCHES "(^|\n)${field}:[ \t]*([^\n]*)")
          string(STRIP "${CMAKE_MATCH_2}" ${name})
        endif()
      endforeach()
      set(stanza "")
      if(NOT Types MATCHES "(^| )deb( |$)" OR Enabled STREQUAL "no")
        continue()
      endif()
      separate_arguments(uris UNIX_COMMAND "${URIs}")
      separate_arguments(suites UNIX_COMMAND "${Suites}")
      set(options "")
      if(Signed_By AND NOT Signed_By MATCHES "BEGIN PGP")
        set(options "[signed-by=${Signed_By}] ")
      endif()
      foreach(uri IN LISTS uris)
        foreach(suite IN LISTS suites)
          if(suite MATCHES "^bookworm(-updates|-security)?$" AND Components MATCHES "(^| )main( |$)")
            list(APPEND lines "deb-src ${options}${uri} ${suite} main")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()

  file(GLOB one_line_files /etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  foreach(file IN LISTS one_line_files)
    file(STRINGS ${file} entries REGEX "^[ \t]*deb[ \t]")
    foreach(entry IN LISTS entries)
      if(entry MATCHES "^[ \t]*deb[ \t]+(\\[[^]]*\\][ \t]+)?([^ \t]+)[ \t]+(bookworm(-updates|-security)?)[ \t]+(.*)$"
         AND CMAKE_MATCH_5 MATCHES "(^| )main( |$)")
        list(APPEND lines "deb-src ${CMAKE_MATCH_1}${CMAKE_MATCH_2} ${CMAKE_MATCH_3} main")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES lines)
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS ${tinyxml_source_dir}/tinyxml.h)
  tinyxml_debian_source_lines(source_lines)
  if(NOT source_lines)
    message(FATAL_ERROR "No Debian bookworm archive in /etc/apt/sources.list{,.d}: cannot fetch "
                        "TinyXML's source package")
  endif()
  set(apt_dir ${tinyxml_fetch_dir}/apt)
  file(REMOVE_RECURSE ${tinyxml_fetch_dir})
  file(MAKE_DIRECTORY ${apt_dir}/parts ${apt_dir}/lists/partial ${apt_dir}/cache/archives/partial
       ${tinyxml_fetch_dir}/download)
  string(REPLACE ";" "\n" source_text "${source_lines}")
  file(WRITE ${apt_dir}/sources.list "${source_text}\n")
  set(apt_options
    -o Dir::Etc::SourceList=${apt_dir}/sources.list
    -o Dir::Etc::SourceParts=${apt_dir}/parts
    -o Dir::State::Lists=${apt_dir}/lists
    -o Dir::Cache=${apt_dir}/cache
    # The build directory need not be readable by apt's unprivileged download user.
    -o APT::Sandbox::User=root)
  message(STATUS "Fetching TinyXML's Debian source package")
  execute_process(COMMAND apt-get ${apt_options} -q update
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(status EQUAL 0)
    execute_process(COMMAND apt-get ${apt_options} -q source tinyxml
                    WORKING_DIRECTORY ${tinyxml_fetch_dir}/download
                    RESULT_VARIABLE status OUTPUT_VARIABLE source_log ERROR_VARIABLE source_log)
    string(APPEND log "${source_log}")
  endif()
  file(GLOB unpacked LIST_DIRECTORIES true ${tinyxml_fetch_dir}/download/tinyxml-*)
  list(FILTER unpacked EXCLUDE REGEX "\\.(tar\\..*|dsc)$")
  if(NOT status EQUAL 0 OR NOT unpacked)
    message(FATAL_ERROR "apt-get source tinyxml failed (it needs dpkg-dev):\n${log}")
  endif()
  file(RENAME ${unpacked} ${tinyxml_source_dir})
endif()

# As Debian builds libtinyxml: these three sources, with TIXML_USE_STL.
add_library(tinyxml STATIC
  ${tinyxml_source_dir}/tinyxml.cpp
  ${tinyxml_source_dir}/tinyxmlparser.cpp
  ${tinyxml_source_dir}/tinyxmlerror.cpp)
target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
target_include_directories(tinyxml SYSTEM PUBLIC ${tinyxml_source_dir})
# Third-party code: its warnings are not ours to fix.
target_compile_options(tinyxml PRIVATE -w)
