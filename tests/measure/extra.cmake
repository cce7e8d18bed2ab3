# Two stand-ins for the instrument maker's library, for the loader test: one
# complete, one without I1_GetTriStimulus.
add_library(qv_test_instrument SHARED ${CMAKE_CURRENT_LIST_DIR}/sdk/TestInstrument.c)
add_library(qv_test_instrument_partial SHARED ${CMAKE_CURRENT_LIST_DIR}/sdk/TestInstrument.c)
target_compile_definitions(qv_test_instrument_partial PRIVATE QV_WITHOUT_TRISTIMULUS)
add_dependencies(${QV_TEST_TARGET} qv_test_instrument qv_test_instrument_partial)
list(APPEND QV_TEST_PATHS
  QV_TEST_INSTRUMENT=$<TARGET_FILE:qv_test_instrument>
  QV_TEST_INSTRUMENT_PARTIAL=$<TARGET_FILE:qv_test_instrument_partial>)

# The print sweep compares its hit counts with zxing-cpp's where it is installed.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZXING IMPORTED_TARGET zxing)
if(ZXING_FOUND)
  target_link_libraries(${QV_TEST_TARGET} PRIVATE PkgConfig::ZXING)
  target_compile_definitions(${QV_TEST_TARGET} PRIVATE QV_HAVE_ZXING=1)
endif()
