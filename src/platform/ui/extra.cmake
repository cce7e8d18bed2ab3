# Qt 6 Widgets from the system (Debian qt6-base-dev, which also brings the
# offscreen platform plugin the tests run on). GLOBAL: the test and tool folders
# use the same imported targets.
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets GLOBAL)
set_target_properties(${QV_TARGET} PROPERTIES AUTOMOC ON)
target_link_libraries(${QV_TARGET} PUBLIC Qt6::Widgets)
# Printing (Qt PrintSupport, in qt6-base-dev).
find_package(Qt6 6.4 REQUIRED COMPONENTS PrintSupport GLOBAL)
target_link_libraries(${QV_TARGET} PUBLIC Qt6::PrintSupport)
# Qt UiTools (Debian qt6-tools-dev): window layouts are Designer files loaded
# at run time.
find_package(Qt6 6.4 REQUIRED COMPONENTS UiTools GLOBAL)
target_link_libraries(${QV_TARGET} PUBLIC Qt6::UiTools)
