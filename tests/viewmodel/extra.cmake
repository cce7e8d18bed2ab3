# The screen plates are rendered by the generator in tools/ into the build
# folder the first time their test runs (Ghostscript needed; without it the
# test is skipped).
if(TARGET test_viewmodel_ScreenPlates)
  target_compile_definitions(test_viewmodel_ScreenPlates PRIVATE
    QV_SCREEN_PLATES_SOURCE="${PROJECT_SOURCE_DIR}/tools/screen-plates"
    QV_SCREEN_PLATES_DIR="${PROJECT_BINARY_DIR}/screen-plates"
    QV_SCREEN_PLATES_TOOL="${PROJECT_BINARY_DIR}/tools/tool_screen_plates")
  if(NOT QV_BUILD_FUZZ)
    add_dependencies(test_viewmodel_ScreenPlates tool_screen_plates)
  endif()
endif()
