# The Windows resources of our programs: version information from the project's version, an
# application manifest, and the file icon Explorer shows.
set(VYN_PRODUCT_NAME "VYN Agent Configuration Manager")
set(VYN_PUBLISHER "Vynmark")
if(WIN32)
  enable_language(RC)
endif()

# vyn_embed_manifest(target manifest): makes the file the program's application manifest.
# MSVC's linker writes a manifest of its own and merges the .manifest sources CMake hands it; a
# manifest resource beside that would clash. CMake hands .manifest sources to no MinGW linker, so
# there the manifest goes in as resource 1 of type RT_MANIFEST.
function(vyn_embed_manifest target manifest)
  if(MSVC)
    target_sources(${target} PRIVATE ${manifest})
    return()
  endif()
  get_filename_component(name ${manifest} NAME_WE)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_manifest.rc)
  file(WRITE ${script} "1 24 \"${manifest}\"\n")
  target_sources(${target} PRIVATE ${script})
  # windres does not track the files the script names.
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS ${manifest})
endfunction()

# vyn_windows_resources(target DESCRIPTION text MANIFEST template [ICON file]): nothing elsewhere.
function(vyn_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DESCRIPTION;MANIFEST;ICON" "" ${ARGN})
  set(VYN_RC_NAME ${target})
  set(VYN_RC_FILE ${target}.exe)
  set(VYN_RC_DESCRIPTION "${ARG_DESCRIPTION}")
  set(VYN_RC_ICON_LINE "")
  if(ARG_ICON)
    # Explorer shows a program's first icon; Qt's window class looks for this name.
    set(VYN_RC_ICON_LINE "IDI_ICON1 ICON \"${ARG_ICON}\"")
  endif()
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${ARG_MANIFEST} ${manifest} @ONLY)
  vyn_embed_manifest(${target} ${manifest})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/program.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  if(ARG_ICON)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
      OBJECT_DEPENDS ${ARG_ICON})
  endif()
endfunction()
