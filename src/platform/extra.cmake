# Shipped resources are found through $QUARRYVIEW_RESOURCES, else the
# installation's share/quarryview, else the folder the program was built from:
# the source tree's resources/.
if(TARGET ${QV_TARGET})
  get_target_property(qv_type ${QV_TARGET} TYPE)
  if(qv_type STREQUAL "INTERFACE_LIBRARY")
    target_compile_definitions(${QV_TARGET} INTERFACE QV_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
  else()
    target_compile_definitions(${QV_TARGET} PRIVATE QV_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
  endif()
endif()
