# Which backend of the platform seam, and of the command's system calls, this build uses: the
# folder named for the system it is written against.
if(WIN32)
  set(CLOUDSCAN_SYSTEM windows)
else()
  set(CLOUDSCAN_SYSTEM linux)
endif()

# On Linux a shared library exports exactly the names of its version script (the counterpart of
# a Windows .def file) and links only when every symbol it uses is found.
function(cloudscan_export_only target version_script)
  target_link_options(${target} PRIVATE
    "LINKER:--version-script=${version_script}" "LINKER:--no-undefined")
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${version_script})
endfunction()
