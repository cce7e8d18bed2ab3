# The views' suites run offscreen with the UI test support.
qv_ui_tests(${QV_TEST_TARGETS})
# The tool bars' real drags and caption clicks on a virtual X display.
if(TARGET test_views_ToolBarsOnScreen)
  qv_add_xvfb_test(xvfb_views_ToolBarsOnScreen test_views_ToolBarsOnScreen)
endif()
# The floating palettes also run on a virtual X display.
if(TARGET test_views_FloatingWindows)
  qv_add_xvfb_test(xvfb_views_FloatingWindows test_views_FloatingWindows)
endif()
