# The framework layer's suites run offscreen with the UI test support.
qv_ui_tests(${QV_TEST_TARGETS})
# The printing test renders its PDF back to pixels with Ghostscript.
find_program(QV_GHOSTSCRIPT gs)
if(QV_GHOSTSCRIPT AND TARGET test_platform_ui_Printing)
  target_compile_definitions(test_platform_ui_Printing PRIVATE QV_GHOSTSCRIPT="${QV_GHOSTSCRIPT}")
endif()
# The floating windows also run on a virtual X display.
if(TARGET test_platform_ui_FloatingWindow)
  qv_add_xvfb_test(xvfb_platform_ui_FloatingWindow test_platform_ui_FloatingWindow)
endif()
