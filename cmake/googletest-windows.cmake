# GoogleTest for the Windows build, compiled from the sources Debian's googletest package ships
# in /usr/src/googletest. Gives the same targets as the Linux find_package(GTest):
# GTest::gtest, GTest::gtest_main, GTest::gmock, GTest::gmock_main.
set(googletest_source_dir /usr/src/googletest)
if(NOT EXISTS ${googletest_source_dir}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest's sources are missing: apt-get install googletest")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source_dir} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main gmock gmock_main)
  # Third-party code: its warnings are not ours to fix.
  target_compile_options(${library} PRIVATE -w)
endforeach()
# Each test runs against a scratch HKEY_LOCAL_MACHINE of its own.
target_sources(gtest_main INTERFACE ${PROJECT_SOURCE_DIR}/tests/windows/scratch_local_machine.cpp)
