# The framework layer's suites run offscreen with the UI test support.
qv_ui_tests(${QV_TEST_TARGET})
# The printing test renders its PDF back to pixels with Ghostscript.
find_program(QV_GHOSTSCRIPT gs)
if(QV_GHOSTSCRIPT)
  target_compile_definitions(${QV_TEST_TARGET} PRIVATE QV_GHOSTSCRIPT="${QV_GHOSTSCRIPT}")
endif()
# The floating windows also run on a virtual X display.
qv_add_xvfb_test(xvfb_platform_ui_FloatingWindow ${QV_TEST_TARGET} ${QV_TEST_DIR}/FloatingWindow.cpp)
# A chooser's pop-ups are asked of the X server itself (Xlib).
find_package(X11)
if(X11_FOUND)
  target_link_libraries(${QV_TEST_TARGET} PRIVATE X11::X11)
  target_compile_definitions(${QV_TEST_TARGET} PRIVATE QV_TEST_X11=1)
  qv_add_xvfb_test(xvfb_platform_ui_ChooserPopups ${QV_TEST_TARGET} ${QV_TEST_DIR}/ChooserPopups.cpp)
endif()
