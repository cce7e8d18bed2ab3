# The remote-control end-to-end test runs the client program as a child.
if(TARGET quarryview-remote)
  add_dependencies(${QV_TEST_TARGET} quarryview-remote)
  target_compile_definitions(${QV_TEST_TARGET} PRIVATE
    QV_REMOTE_CLIENT="$<TARGET_FILE:quarryview-remote>")
endif()
