# TinyXML comes from the system (Debian's libtinyxml-dev); it is never copied into this tree.
# The Windows build supplies its own target named tinyxml before this file is included.
if(NOT TARGET tinyxml)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
  add_library(tinyxml INTERFACE)
  target_link_libraries(tinyxml INTERFACE PkgConfig::TINYXML)
  # Debian's header forces TIXML_USE_STL; say so for any other build of it too.
  target_compile_definitions(tinyxml INTERFACE TIXML_USE_STL)
endif()
