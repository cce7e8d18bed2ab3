# The controls' suites run offscreen with the UI test support; the gallery's
# test runs the control-gallery program (tools/control-gallery, defined after
# the tests: the generator expression finds it at generation time).
qv_ui_tests(${QV_TEST_TARGETS})
if(TARGET test_controls_Gallery)
  target_compile_definitions(test_controls_Gallery PRIVATE
    QV_CONTROL_GALLERY="$<TARGET_FILE:tool_control_gallery>")
  add_dependencies(test_controls_Gallery tool_control_gallery)
endif()
