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

include(${CMAKE_CURRENT_LIST_DIR}/debian-source-lines.cmake)

if(NOT EXISTS ${tinyxml_source_dir}/tinyxml.h)
  # The system's release and its apt sources, in the order apt reads them, turned into deb-src
  # lines for the same mirrors, suites and keyrings.
  os_release_codename(codename /etc/os-release)
  if(codename STREQUAL "")
    os_release_codename(codename /usr/lib/os-release)
  endif()
  if(codename STREQUAL "")
    message(FATAL_ERROR "No VERSION_CODENAME in /etc/os-release or /usr/lib/os-release: cannot tell "
                        "which Debian release to fetch TinyXML's source package from")
  endif()
  file(GLOB source_parts /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  list(SORT source_parts)
  debian_source_lines(source_lines "${codename}" /etc/apt/sources.list ${source_parts})
  if(NOT source_lines)
    message(FATAL_ERROR "No Debian ${codename} archive with main in /etc/apt/sources.list or "
                        "/etc/apt/sources.list.d: cannot fetch TinyXML's source package")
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
