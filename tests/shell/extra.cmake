# The shell's suites run offscreen with the UI test support. The gallery's
# test runs the window-gallery program and the shell's own suite starts the
# program as a child (tools/window-gallery and the rest are defined after the
# tests: the generator expressions find them at generation time).
qv_ui_tests(${QV_TEST_TARGET})
list(APPEND QV_TEST_PATHS
  QV_WINDOW_GALLERY=$<TARGET_FILE:tool_window_gallery>
  QV_PROGRAM=$<TARGET_FILE:quarryview>
  QV_SAMPLE_TOOL=$<TARGET_FILE:tool_sample_data>)
add_dependencies(${QV_TEST_TARGET} tool_window_gallery quarryview tool_sample_data)
# The main window's activation and full screen once more on a real X display.
qv_add_xvfb_test(shell_windows_xvfb ${QV_TEST_TARGET} ${QV_TEST_DIR}/ShellWindows.cpp)
# And the main window's activity, with the window system's own focus (no
# window manager: nobody hands the keyboard on when its window closes).
qv_add_xvfb_test(shell_activity_xvfb ${QV_TEST_TARGET} ${QV_TEST_DIR}/MainWindowActivity.cpp)
# The floating navigator's first place on the screens it is worked out for.
qv_add_screen_tests(shell_navigator_place ${QV_TEST_TARGET} ${QV_TEST_DIR}/NavigatorPlace.cpp 1280x800 1600x1200)
# And a palette reopened beside the palettes open at that moment.
qv_add_screen_tests(shell_palette_place ${QV_TEST_TARGET} ${QV_TEST_DIR}/PalettePlace.cpp 1280x800 1600x1200)
# Printing into a PDF checked by rendering it back with Ghostscript.
find_program(QV_GHOSTSCRIPT gs)
if(QV_GHOSTSCRIPT)
  target_compile_definitions(${QV_TEST_TARGET} PRIVATE QV_GHOSTSCRIPT="${QV_GHOSTSCRIPT}")
endif()
# The palettes' disclosure triangles once more on a real X display.
qv_add_xvfb_test(shell_palette_sections_xvfb ${QV_TEST_TARGET} ${QV_TEST_DIR}/PaletteSections.cpp)
# The program's session dialogs at start, on a display: offscreen the start
# puts no question (those suites skip themselves there).
qv_add_xvfb_test(shell_program_xvfb ${QV_TEST_TARGET} ${QV_TEST_DIR}/ProgramOnDisplay.cpp)
