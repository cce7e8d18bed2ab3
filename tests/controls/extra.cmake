# The controls' suites run offscreen with the UI test support; the gallery's
# test runs the control-gallery program (tools/control-gallery, defined after
# the tests: the generator expression finds it at generation time).
qv_ui_tests(${QV_TEST_TARGET})
list(APPEND QV_TEST_PATHS QV_CONTROL_GALLERY=$<TARGET_FILE:tool_control_gallery>)
add_dependencies(${QV_TEST_TARGET} tool_control_gallery)
# The captions' lines, under the virtual display's fonts as well.
qv_add_xvfb_test(xvfb_controls_CaptionLines ${QV_TEST_TARGET} ${QV_TEST_DIR}/CaptionLines.cpp)
