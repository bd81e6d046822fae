# Shared build settings and the two helpers every folder uses.

# One target carries the warnings and definitions that everything links. Warnings become errors
# only in our presets and CI (CMAKE_COMPILE_WARNING_AS_ERROR), never in a plain user build.
add_library(vyn_common INTERFACE)
if(MSVC)
  # cl and clang-cl (which reads -Wall as -Weverything): level 4, standard conformance, UTF-8
  # sources, and __cplusplus telling the truth.
  target_compile_options(vyn_common INTERFACE /W4 /permissive- /utf-8 /Zc:__cplusplus)
else()
  # GCC and clang.
  target_compile_options(vyn_common INTERFACE
    -Wall -Wextra -Wpedantic -Wold-style-cast -Wshadow -Wnon-virtual-dtor
    -Wcast-align -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
endif()
# GCC 12 reports std::string concatenations as overlapping copies when it optimises (GCC bug
# 105651); the warning says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(vyn_common INTERFACE -Wno-restrict)
endif()
target_compile_definitions(vyn_common INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  $<$<BOOL:${WIN32}>:WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601>)
target_include_directories(vyn_common INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(VYN_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "VYN_SANITIZE builds with GCC or clang")
  endif()
  target_compile_options(vyn_common INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(vyn_common INTERFACE -fsanitize=address,undefined)
endif()

if(MINGW)
  # Static runtime: a test .exe runs under Wine without hunting for libstdc++ DLLs.
  target_link_options(vyn_common INTERFACE -static)
endif()

# Collects the sources of one folder: every *.cpp, where *_win32.cpp (and *_win32_test.cpp) builds
# only for Windows and *_posix.cpp (*_posix_test.cpp) only elsewhere. This is the one place that
# selects a platform's implementation.
function(vyn_collect_sources out dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32(_test)?\\.cpp$")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# vyn_library(name DIR dir [DEPS targets...]): a static library from one source folder.
function(vyn_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  vyn_collect_sources(sources ${ARG_DIR})
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC vyn_common ${ARG_DEPS})
endfunction()

# vyn_test(name DIR dir [DEPS targets...] [PROPERTIES ...] [EXCLUDE regex]): one GoogleTest
# executable from the *_test.cpp files of a folder (with *_win32/_posix selection, less the files
# EXCLUDE matches); each test case becomes a ctest test.
function(vyn_test name)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "DEPS;PROPERTIES;SOURCES" ${ARGN})
  vyn_collect_sources(sources ${ARG_DIR})
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  add_executable(${name} ${sources} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vyn_common ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VYN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    VYN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VYN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # NO_PRETTY_VALUES: a named case keeps its name without a dump of its parameter's bytes.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()
