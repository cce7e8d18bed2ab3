# The screen plates are rendered by the generator in tools/ into the build
# folder the first time their test runs (Ghostscript needed; without it the
# test is skipped).
list(APPEND QV_TEST_PATHS
  QV_SCREEN_PLATES_SOURCE=${PROJECT_SOURCE_DIR}/tools/screen-plates
  QV_SCREEN_PLATES_DIR=${PROJECT_BINARY_DIR}/screen-plates
  QV_SCREEN_PLATES_TOOL=${PROJECT_BINARY_DIR}/tools/tool_screen_plates)
if(NOT QV_BUILD_FUZZ)
  add_dependencies(${QV_TEST_TARGET} tool_screen_plates)
endif()
