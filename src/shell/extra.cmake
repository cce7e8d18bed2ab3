# The shell drives the application core; the program quarryview is its main.
target_link_libraries(${QV_TARGET} PUBLIC qv_core)
add_executable(quarryview ${CMAKE_CURRENT_LIST_DIR}/main.cxx)
target_link_libraries(quarryview PRIVATE ${QV_TARGET})
set_target_properties(quarryview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/src/shell)
