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

# vyn_spdlog: spdlog with its fmt; header-only across, and natively compiled once into a static
# library of our own: Debian's libspdlog would cost every start of the programs a thousand symbol
# look-ups, and the header-only form costs every file that logs seconds of compiling.
if(NOT TARGET vyn_spdlog)
  if(CMAKE_CROSSCOMPILING)
    vyn_host_headers(vyn_spdlog spdlog fmt)
    target_compile_definitions(vyn_spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
  else()
    find_package(spdlog REQUIRED)
    find_package(Threads REQUIRED)
    add_library(vyn_spdlog STATIC ${CMAKE_CURRENT_LIST_DIR}/spdlog_library.cpp)
    # Not spdlog::spdlog_header_only, which links the compiled libfmt.
    target_include_directories(vyn_spdlog SYSTEM PUBLIC
      $<TARGET_PROPERTY:spdlog::spdlog_header_only,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(vyn_spdlog PUBLIC
      SPDLOG_COMPILED_LIB SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
    target_link_libraries(vyn_spdlog PUBLIC Threads::Threads PRIVATE vyn_common)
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
