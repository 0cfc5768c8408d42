# One INTERFACE target carries the compile policy of every Quenlark target.
add_library(quenlark_policy INTERFACE)
target_compile_features(quenlark_policy INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(quenlark_policy INTERFACE
  -Wall -Wextra -Wno-missing-field-initializers
  $<$<CONFIG:Release>:-D_FORTIFY_SOURCE=2 -fstack-protector-strong>)
target_compile_definitions(quenlark_policy INTERFACE
  QT_NO_KEYWORDS
  QT_NO_CAST_FROM_ASCII
  QT_USE_QSTRINGBUILDER
  QT_NO_FOREACH
  QUENLARK_VERSION="${PROJECT_VERSION}")
