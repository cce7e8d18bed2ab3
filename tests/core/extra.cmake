# The remote-control end-to-end test runs the client program as a child.
if(TARGET quarryview-remote)
  add_dependencies(${QV_TEST_TARGET} quarryview-remote)
  list(APPEND QV_TEST_PATHS QV_REMOTE_CLIENT=$<TARGET_FILE:quarryview-remote>)
endif()
