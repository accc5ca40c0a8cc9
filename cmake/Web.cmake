# The browser build: the same modules compiled to WebAssembly. Libraries that Debian ships only as
# native binaries are compiled here from their Debian sources (scripts/setup-web fetches them);
# header-only libraries come from their Debian packages through a folder of links, so the
# compiler never sees the native system headers.

set(JD_THIRD_PARTY "${PROJECT_SOURCE_DIR}/build/third_party" CACHE PATH "Unpacked source packages")
if(NOT EXISTS "${JD_THIRD_PARTY}/box2d/include/box2d/box2d.h")
  message(FATAL_ERROR "No library sources in ${JD_THIRD_PARTY}: run scripts/setup-web")
endif()

set(JD_WEB_INCLUDE "${CMAKE_BINARY_DIR}/web_include")
file(MAKE_DIRECTORY "${JD_WEB_INCLUDE}/polyclipping")
foreach(dir glm nlohmann stb)
  if(NOT EXISTS "${JD_WEB_INCLUDE}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${JD_WEB_INCLUDE}/${dir}" SYMBOLIC)
  endif()
endforeach()
configure_file("${JD_THIRD_PARTY}/polyclipping/cpp/clipper.hpp" "${JD_WEB_INCLUDE}/polyclipping/clipper.hpp" COPYONLY)
include_directories(SYSTEM "${JD_WEB_INCLUDE}" "${PROJECT_SOURCE_DIR}/cmake/web_shim")

file(GLOB_RECURSE JD_BOX2D_SOURCES "${JD_THIRD_PARTY}/box2d/src/*.cpp")
add_library(jd_box2d STATIC ${JD_BOX2D_SOURCES})
target_include_directories(jd_box2d SYSTEM PUBLIC "${JD_THIRD_PARTY}/box2d/include" PRIVATE "${JD_THIRD_PARTY}/box2d/src")
target_compile_options(jd_box2d PRIVATE -w)
add_library(box2d::box2d ALIAS jd_box2d)

add_library(jd_polyclipping STATIC "${JD_THIRD_PARTY}/polyclipping/cpp/clipper.cpp")
target_compile_options(jd_polyclipping PRIVATE -w)
add_library(PkgConfig::POLYCLIPPING ALIAS jd_polyclipping)

add_library(jd_header_only INTERFACE)
add_library(glm::glm ALIAS jd_header_only)
add_library(nlohmann_json::nlohmann_json ALIAS jd_header_only)
add_library(SDL2::SDL2 ALIAS jd_header_only)
add_library(SDL2_mixer::SDL2_mixer ALIAS jd_header_only)

# Packages the modules ask for that the browser build provides above, or does not use.
set(JD_WEB_PROVIDED glm nlohmann_json box2d SDL2 SDL2_mixer PkgConfig GTest benchmark)
macro(find_package name)
  if(NOT "${name}" IN_LIST JD_WEB_PROVIDED)
    _find_package(${ARGV})
  endif()
endmacro()
macro(pkg_check_modules)
endmacro()

# WebAssembly SIMD for the fluid's wide loops; threads stay off (no shared memory needed to host).
add_compile_options(-msimd128)
