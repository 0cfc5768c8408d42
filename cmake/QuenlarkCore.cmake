# The core library is made of one static library per area (core/<Area>/),
# each gathered from the sources in its folder. QuenlarkCore links them all
# as one group, so areas may call into each other freely.
set(QUENLARK_CORE_DEPS
  Qt6::Core Qt6::Network CURL::libcurl OpenSSL::SSL OpenSSL::Crypto
  PkgConfig::LIBSECRET PkgConfig::CMARK PkgConfig::SYSTEMD ICU::uc ICU::i18n)

set_property(GLOBAL PROPERTY QUENLARK_CORE_AREAS "")

# quenlark_core_area(<Area> [PREFIX <p>]): builds <current folder>/<Area>/*.cpp
# into <p>_<Area> (core_<Area> by default) and adds it to QuenlarkCore.
function(quenlark_core_area area)
  cmake_parse_arguments(ARG "" "PREFIX" "" ${ARGN})
  if(NOT ARG_PREFIX)
    set(ARG_PREFIX core)
  endif()
  set(target ${ARG_PREFIX}_${area})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/${area}/*.h")
  if(NOT sources)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/core" "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC quenlark_policy ${QUENLARK_CORE_DEPS})
  if(TARGET core_Support AND NOT target STREQUAL "core_Support")
    target_precompile_headers(${target} REUSE_FROM core_Support)
  endif()
  set_property(GLOBAL APPEND PROPERTY QUENLARK_CORE_AREAS ${target})
endfunction()
