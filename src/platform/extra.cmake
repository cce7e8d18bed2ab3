# Shipped resources are found through $QUARRYVIEW_RESOURCES, else the
# installation's share/quarryview, else the folder the program was built from:
# the source tree's resources/.
# Only the file that looks there gets the path: the checkout's path on every
# object's command line would make a second clone compile them all again.
if(TARGET ${QV_TARGET})
  get_target_property(qv_type ${QV_TARGET} TYPE)
  if(qv_type STREQUAL "INTERFACE_LIBRARY")
    target_compile_definitions(${QV_TARGET} INTERFACE QV_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
  else()
    set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/FileSystem.cpp APPEND PROPERTY
      COMPILE_DEFINITIONS QV_RESOURCE_DIR="${PROJECT_SOURCE_DIR}/resources")
  endif()
endif()

# The measuring instrument's library is loaded at run time.
if(TARGET ${QV_TARGET})
  get_target_property(qv_type ${QV_TARGET} TYPE)
  if(NOT qv_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${QV_TARGET} PUBLIC ${CMAKE_DL_LIBS})
  endif()
endif()
