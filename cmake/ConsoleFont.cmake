# Placeholder until the console font is embedded: sets the variables the
# main CMakeLists reads.
set(QX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(QX_FONT_SOURCE "")
