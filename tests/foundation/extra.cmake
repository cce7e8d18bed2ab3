# The codec tests cross-check CCITT streams against libtiff.
find_package(TIFF REQUIRED)
target_link_libraries(${QV_TEST_TARGET} PRIVATE TIFF::TIFF)
