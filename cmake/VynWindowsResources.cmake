# The Windows resources of our programs: version information from the project's version, an
# application manifest, and the file icon Explorer shows.
set(VYN_PRODUCT_NAME "VYN Agent Configuration Manager")
set(VYN_PUBLISHER "Vynmark")
if(WIN32)
  enable_language(RC)
endif()

# vyn_windows_resources(target DESCRIPTION text MANIFEST template [ICON file]): nothing elsewhere.
function(vyn_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION;MANIFEST;ICON" "" ${ARGN})
  set(VYN_RC_NAME ${target})
  set(VYN_RC_FILE ${target}.exe)
  set(VYN_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(VYN_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(VYN_RC_ICON_LINE "")
  if(ARG_ICON)
    # Explorer shows a program's first icon; Qt's window class looks for this name.
    set(VYN_RC_ICON_LINE "IDI_ICON1 ICON \"${ARG_ICON}\"")
  endif()
  configure_file(${ARG_MANIFEST} ${VYN_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  # windres does not track the files the script names.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
    OBJECT_DEPENDS "${VYN_RC_MANIFEST};${ARG_ICON}")
endfunction()
