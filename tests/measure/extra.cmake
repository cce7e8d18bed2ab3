# Two stand-ins for the instrument maker's library, for the loader test: one
# complete, one without I1_GetTriStimulus.
add_library(qv_test_instrument SHARED ${CMAKE_CURRENT_LIST_DIR}/sdk/TestInstrument.c)
add_library(qv_test_instrument_partial SHARED ${CMAKE_CURRENT_LIST_DIR}/sdk/TestInstrument.c)
target_compile_definitions(qv_test_instrument_partial PRIVATE QV_WITHOUT_TRISTIMULUS)
if(TARGET test_measure_InstrumentLibrary)
  add_dependencies(test_measure_InstrumentLibrary qv_test_instrument qv_test_instrument_partial)
  target_compile_definitions(test_measure_InstrumentLibrary PRIVATE
    QV_TEST_INSTRUMENT="$<TARGET_FILE:qv_test_instrument>"
    QV_TEST_INSTRUMENT_PARTIAL="$<TARGET_FILE:qv_test_instrument_partial>")
endif()

# The print sweep compares its hit counts with zxing-cpp's where it is installed.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZXING IMPORTED_TARGET zxing)
if(ZXING_FOUND AND TARGET test_measure_BarCodeSweep)
  target_link_libraries(test_measure_BarCodeSweep PRIVATE PkgConfig::ZXING)
  target_compile_definitions(test_measure_BarCodeSweep PRIVATE QV_HAVE_ZXING=1)
endif()
