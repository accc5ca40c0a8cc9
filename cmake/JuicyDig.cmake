# Shared build settings for the project's own targets.

set(JD_ASSETS_DIR "${PROJECT_SOURCE_DIR}/assets")

# Development builds (the sanitizer and debug builds) turn the development aids on; Release does
# not. The executable's --development and --no-development override it at run time.
if(JD_SANITIZE OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(JD_DEVELOPMENT_BUILD 1)
else()
  set(JD_DEVELOPMENT_BUILD 0)
endif()

add_library(jd_all INTERFACE)
add_library(jd_warnings INTERFACE)
target_compile_options(jd_warnings INTERFACE
  -Wall -Wextra
  # Warnings are errors in the native build; the browser build's compiler warns differently.
  $<$<NOT:$<BOOL:${EMSCRIPTEN}>>:-Werror>
  # GCC 12 reports false positives for these at higher optimisation and under sanitizers.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-stringop-overflow -Wno-array-bounds -Wno-dangling-reference -Wno-restrict>)

if(JD_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds every direct subfolder of DIR that has a CMakeLists.txt, in name order.
function(jd_add_subfolders dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${dir}/${child}" AND EXISTS "${dir}/${child}/CMakeLists.txt")
      add_subdirectory("${dir}/${child}")
    endif()
  endforeach()
endfunction()

# jd_module(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public headers live in the folder's include/ (included as <module/x.h>
# by placing headers under include/<module>/...) and whose sources are listed.
function(jd_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE jd_warnings ${M_PRIVATE_DEPS})
  target_compile_definitions(${name} PUBLIC JD_ASSETS_DIR="${JD_ASSETS_DIR}")
  # The executable links every module; jd_all gathers them as they are defined.
  target_link_libraries(jd_all INTERFACE ${name})
endfunction()

# jd_test(NAME SOURCES ... DEPS ...): one GoogleTest executable, its cases registered with CTest.
function(jd_test name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock jd_warnings)
  target_compile_definitions(${name} PRIVATE JD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  include(GoogleTest)
  # Scratch files go to this build's own folder, so two builds testing at once never share them.
  set(tmp "${CMAKE_CURRENT_BINARY_DIR}/tmp/")
  file(MAKE_DIRECTORY "${tmp}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 ENVIRONMENT "TEST_TMPDIR=${tmp}")
endfunction()

# jd_bench(NAME SOURCES ... DEPS ...): one Google Benchmark executable, run by `make bench`.
function(jd_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main jd_warnings)
  target_compile_definitions(${name} PRIVATE JD_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_property(GLOBAL APPEND PROPERTY JD_BENCHES ${name})
endfunction()
