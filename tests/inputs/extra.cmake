# The shared-folder check reads what every object of the program imports
# (nm): the objects of each library and program under src/ but the platform's
# and the foundation's (the folder layer's are told apart by their sources),
# listed in a file of this build's; they are built before the suite.
set(qv_checked_objects "")
get_property(qv_checked_subsystems GLOBAL PROPERTY QV_SUBSYSTEMS)
foreach(sub IN LISTS qv_checked_subsystems)
  get_property(qv_lib GLOBAL PROPERTY QV_TARGET_${sub})
  get_target_property(qv_type ${qv_lib} TYPE)
  if(sub MATCHES "^(platform|foundation)(/|$)" OR qv_type STREQUAL "INTERFACE_LIBRARY")
    continue()
  endif()
  list(APPEND qv_checked_objects "$<JOIN:$<TARGET_OBJECTS:${qv_lib}>,\n>")
  add_dependencies(${QV_TEST_TARGET} ${qv_lib})
endforeach()
foreach(qv_program quarryview quarryview-remote)
  if(TARGET ${qv_program})
    list(APPEND qv_checked_objects "$<JOIN:$<TARGET_OBJECTS:${qv_program}>,\n>")
    add_dependencies(${QV_TEST_TARGET} ${qv_program})
  endif()
endforeach()
list(JOIN qv_checked_objects "\n" qv_checked_text)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/checked-objects.txt CONTENT "${qv_checked_text}\n")

# Each form a by-path change can take, compiled with the libraries' flags
# into objects of their own (nothing links them) for the check to find.
file(GLOB qv_planted CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/planted/*.cpp ${CMAKE_CURRENT_LIST_DIR}/planted/*.cxx)
if(NOT TARGET qv_platform_ui)
  list(FILTER qv_planted EXCLUDE REGEX "/Qt[^/]*$")
endif()
add_library(qv_planted_changes OBJECT ${qv_planted})
target_link_libraries(qv_planted_changes PRIVATE qv_inputs $<TARGET_NAME_IF_EXISTS:qv_platform_ui>)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/planted/MainOfAProgram.cxx PROPERTIES LANGUAGE CXX)
if(QV_SANITIZE)
  target_compile_options(qv_planted_changes PRIVATE -O1)
endif()
add_dependencies(${QV_TEST_TARGET} qv_planted_changes)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/planted-objects.txt
  CONTENT "$<JOIN:$<TARGET_OBJECTS:qv_planted_changes>,\n>\n")

list(APPEND QV_TEST_PATHS
  QV_PROGRAM_OBJECTS=${CMAKE_CURRENT_BINARY_DIR}/checked-objects.txt
  QV_PLANTED_OBJECTS=${CMAKE_CURRENT_BINARY_DIR}/planted-objects.txt
  QV_NM=${CMAKE_NM})
