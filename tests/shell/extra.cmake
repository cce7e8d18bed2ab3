# The shell's suites run offscreen with the UI test support.
qv_ui_tests(${QV_TEST_TARGETS})
# The gallery's test runs the window-gallery program (tools/window-gallery,
# defined after the tests: the generator expression finds it at generation time).
if(TARGET test_shell_WindowGallery)
  target_compile_definitions(test_shell_WindowGallery PRIVATE
    QV_WINDOW_GALLERY="$<TARGET_FILE:tool_window_gallery>")
  add_dependencies(test_shell_WindowGallery tool_window_gallery)
endif()
# The shell's own suite starts the program as a child.
if(TARGET test_shell_Shell)
  target_compile_definitions(test_shell_Shell PRIVATE QV_PROGRAM="$<TARGET_FILE:quarryview>"
    QV_SAMPLE_TOOL="$<TARGET_FILE:tool_sample_data>")
  add_dependencies(test_shell_Shell quarryview tool_sample_data)
endif()
# The main window's activation and full screen once more on a real X display.
if(TARGET test_shell_ShellWindows)
  qv_add_xvfb_test(shell_windows_xvfb test_shell_ShellWindows)
endif()
# Printing into a PDF checked by rendering it back with Ghostscript.
find_program(QV_GHOSTSCRIPT gs)
if(QV_GHOSTSCRIPT AND TARGET test_shell_PrintToPdf)
  target_compile_definitions(test_shell_PrintToPdf PRIVATE QV_GHOSTSCRIPT="${QV_GHOSTSCRIPT}")
endif()
