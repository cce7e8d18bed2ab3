# The framework layer's suites run offscreen with the UI test support.
qv_ui_tests(${QV_TEST_TARGETS})
# The printing test renders its PDF back to pixels with Ghostscript.
find_program(QV_GHOSTSCRIPT gs)
if(QV_GHOSTSCRIPT AND TARGET test_platform_ui_Printing)
  target_compile_definitions(test_platform_ui_Printing PRIVATE QV_GHOSTSCRIPT="${QV_GHOSTSCRIPT}")
endif()
