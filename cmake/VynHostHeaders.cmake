# Header-only libraries of the host for the mingw cross build. Each target gets a generated
# folder that holds nothing but links to the named folders of /usr/include, so no other host
# header can reach the Windows build.
function(vyn_host_headers target)
  set(folder ${CMAKE_BINARY_DIR}/host-headers/${target})
  file(MAKE_DIRECTORY ${folder})
  foreach(name ${ARGN})
    if(NOT IS_DIRECTORY /usr/include/${name})
      message(FATAL_ERROR "/usr/include/${name} is missing: run scripts/setup")
    endif()
    file(CREATE_LINK /usr/include/${name} ${folder}/${name} SYMBOLIC)
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${folder})
endfunction()

# vyn_spdlog: spdlog, header-only everywhere. The cross build takes the host's headers with the
# fmt they need, also header-only; a native build takes the installed package's.
if(NOT TARGET vyn_spdlog)
  if(CMAKE_CROSSCOMPILING)
    vyn_host_headers(vyn_spdlog spdlog fmt)
    target_compile_definitions(vyn_spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
  else()
    find_package(spdlog REQUIRED)
    add_library(vyn_spdlog INTERFACE)
    target_link_libraries(vyn_spdlog INTERFACE spdlog::spdlog_header_only)
  endif()
endif()

# vyn_json: nlohmann's JSON, header-only everywhere.
if(NOT TARGET vyn_json)
  if(CMAKE_CROSSCOMPILING)
    vyn_host_headers(vyn_json nlohmann)
  else()
    find_package(nlohmann_json REQUIRED)
    add_library(vyn_json INTERFACE)
    target_link_libraries(vyn_json INTERFACE nlohmann_json::nlohmann_json)
  endif()
endif()
