# The palette's views show what the measurement core and the barcode reader
# hand them, and re-measure through the application core.
target_link_libraries(${QV_TARGET} PUBLIC qv_core)
# The selection window carries the rectangle entry of the dialogs.
target_link_libraries(${QV_TARGET} PUBLIC qv_dialogs)
# The about box names the program's version.
target_compile_definitions(${QV_TARGET} PRIVATE QV_PROGRAM_VERSION="${PROJECT_VERSION}")
