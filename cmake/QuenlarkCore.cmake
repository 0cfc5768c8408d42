# The core library is made of one static library per area (core/<Area>/ and
# platform/<Area>/), each gathered from the sources in its folder. An area
# links only the areas it names under DEPENDS, which lie below it in the
# order written at the top of core/CMakeLists.txt: a call upwards fails to
# link, and tests/IncludeOrder checks the include lines against the same map.
set(QUENLARK_CORE_DEPS
  Qt6::Core Qt6::Network CURL::libcurl OpenSSL::SSL OpenSSL::Crypto
  PkgConfig::LIBSECRET PkgConfig::CMARK PkgConfig::SYSTEMD ICU::uc ICU::i18n)

set_property(GLOBAL PROPERTY QUENLARK_CORE_AREAS "")
set_property(GLOBAL PROPERTY QUENLARK_CORE_LAYERS "")

# quenlark_core_area(<Area> [PREFIX <p>] [DEPENDS <target>...]): builds
# <current folder>/<Area>/**.cpp into <p>_<Area> (core_<Area> by default),
# linked to the named area targets below it.
function(quenlark_core_area area)
  cmake_parse_arguments(ARG "" "PREFIX" "DEPENDS" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX core)
  endif()
  set(target ${ARG_PREFIX}_${area})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h")
  if(NOT sources)
    message(FATAL_ERROR "The core area ${ARG_PREFIX}/${area} has no sources")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/core" "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC quenlark_policy ${QUENLARK_CORE_DEPS} ${ARG_DEPENDS})
  if(TARGET core_Support AND NOT target STREQUAL "core_Support")
    target_precompile_headers(${target} REUSE_FROM core_Support)
  endif()
  # The core declares no QObject classes, so automoc's file is empty: it
  # need not read the precompiled header.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  set_property(GLOBAL APPEND PROPERTY QUENLARK_CORE_AREAS ${target})
  string(REPLACE ";" "," deps "${ARG_DEPENDS}")
  set_property(GLOBAL APPEND PROPERTY QUENLARK_CORE_LAYERS "${target}=${deps}")
endfunction()
