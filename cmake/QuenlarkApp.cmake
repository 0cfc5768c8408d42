# The desktop application is made of one static library per app area
# (app/<Area>/), each with its own QML module Quenlark.<Area>, linked into
# one shared module, quenlark-app.so, beside the executable. The executable
# loads it only when it starts the application, so the command line never
# loads QtGui, QtQuick or QtWidgets.
# (The Qt modules and xcb are found at the top level, for the tests too.)
set(QT_QML_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml")

set_property(GLOBAL PROPERTY QUENLARK_APP_AREAS "")

# quenlark_app_area(<Area> [DEPENDS <target>...] [SINGLETONS <QmlName>...]):
# builds app/<Area>/*.cpp into app_<Area> with the QML module Quenlark.<Area>
# made of app/<Area>/*.qml (the named files are QML singletons). C++ types
# marked QML_ELEMENT join the module.
function(quenlark_app_area area)
  cmake_parse_arguments(ARG "" "" "DEPENDS;SINGLETONS" ${ARGN})
  set(target app_${area})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  file(GLOB qml_files RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.qml")
  foreach(singleton IN LISTS ARG_SINGLETONS)
    set_source_files_properties(${singleton}.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
  endforeach()
  add_library(${target} STATIC)
  qt_add_qml_module(${target}
    URI Quenlark.${area}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/qml/Quenlark/${area}"
    PLUGIN_TARGET ${target}_plugin
    CLASS_NAME Quenlark${area}Plugin
    SOURCES ${sources}
    QML_FILES ${qml_files})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/app" "${PROJECT_SOURCE_DIR}/core" "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC quenlark_policy Qt6::Core Qt6::Gui Qt6::Qml Qt6::Quick ${ARG_DEPENDS})
  set_target_properties(${target} ${target}_plugin PROPERTIES AUTOMOC ON POSITION_INDEPENDENT_CODE ON)
  set_property(GLOBAL APPEND PROPERTY QUENLARK_APP_AREAS ${area})
endfunction()
