# The remote-control end-to-end test runs the client program as a child.
if(TARGET test_core_RemoteEndToEnd AND TARGET quarryview-remote)
  add_dependencies(test_core_RemoteEndToEnd quarryview-remote)
  target_compile_definitions(test_core_RemoteEndToEnd PRIVATE
    QV_REMOTE_CLIENT="$<TARGET_FILE:quarryview-remote>")
endif()
