# The framework layer's suites run offscreen with the UI test support.
qv_ui_tests(${QV_TEST_TARGET})
# The printing test renders its PDF back to pixels with Ghostscript.
find_program(QV_GHOSTSCRIPT gs)
if(QV_GHOSTSCRIPT)
  target_compile_definitions(${QV_TEST_TARGET} PRIVATE QV_GHOSTSCRIPT="${QV_GHOSTSCRIPT}")
endif()
# The floating windows also run on a virtual X display.
qv_add_xvfb_test(xvfb_platform_ui_FloatingWindow ${QV_TEST_TARGET} ${QV_TEST_DIR}/FloatingWindow.cpp)
