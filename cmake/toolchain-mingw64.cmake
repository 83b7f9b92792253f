# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: the posix
# thread model, since GoogleTest needs std::mutex). Tests run under Wine.
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_DLLTOOL ${mingw_triplet}-dlltool)
set(CMAKE_OBJDUMP ${mingw_triplet}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One heap with the host library: every binary links the Universal C Runtime in place of
# msvcrt.dll (mingw-ucrt.specs replaces -lmsvcrt, it does not merely put the UCRT first, so no
# function comes from msvcrt.dll), and no MinGW runtime DLL: libgcc, libstdc++ and winpthread
# are linked into each binary, winpthread's _setjmp mapped to the UCRT's __intrinsic_setjmpex.
# Only C is compiled with _UCRT: Debian's libstdc++ was built against msvcrt's headers, whose
# mbstate_t is an int, and C++ compiled with the UCRT's struct mbstate_t no longer links with
# its codecvt and std::filesystem. The runtime functions themselves are the UCRT's either way.
set(CMAKE_C_FLAGS_INIT "-specs=${CMAKE_CURRENT_LIST_DIR}/mingw-ucrt.specs")
set(CMAKE_CXX_FLAGS_INIT "-specs=${CMAKE_CURRENT_LIST_DIR}/mingw-ucrt.specs")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
endforeach()

# Debian's wine64 package installs its loader here and no `wine` on the PATH.
find_program(WINE_LOADER NAMES wine64 wine PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
if(WINE_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_LOADER})
endif()
# Listing a test binary's tests starts Wine: do it when the tests run, not after each link.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# TinyXML for Windows is compiled from Debian's source package; this defines the `tinyxml`
# target right after project(), before cmake/tinyxml.cmake would look for the Linux library.
set(CMAKE_PROJECT_cloudscan_config_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/tinyxml-windows.cmake)
