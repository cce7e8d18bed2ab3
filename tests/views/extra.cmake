# The views' suites run offscreen with the UI test support.
qv_ui_tests(${QV_TEST_TARGET})
# The tool bars' real drags and caption clicks, and the floating palettes, on
# a virtual X display.
qv_add_xvfb_test(xvfb_views_ToolBarsOnScreen ${QV_TEST_TARGET} ${QV_TEST_DIR}/ToolBarsOnScreen.cpp)
qv_add_xvfb_test(xvfb_views_FloatingWindows ${QV_TEST_TARGET} ${QV_TEST_DIR}/FloatingWindows.cpp)
# The palettes opened alone on small screens, and those left open at a later
# start on two sizes, offscreen and on a virtual X
# display of each size.
qv_add_screen_tests(views_palette_places ${QV_TEST_TARGET} ${QV_TEST_DIR}/PalettePlaces.cpp 1024x768 1280x800 1600x1200)
# Names in the one-line panes, under the virtual display's fonts as well.
qv_add_xvfb_test(xvfb_views_OneLineNames ${QV_TEST_TARGET} ${QV_TEST_DIR}/OneLineNames.cpp)
