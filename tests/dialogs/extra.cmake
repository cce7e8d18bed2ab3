# The manager dialogs' suites run offscreen with the UI test support.
qv_ui_tests(${QV_TEST_TARGET})
