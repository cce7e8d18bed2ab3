# The codec tests cross-check CCITT streams against libtiff.
find_package(TIFF REQUIRED)
foreach(t IN LISTS QV_TEST_TARGETS)
  target_link_libraries(${t} PRIVATE TIFF::TIFF)
endforeach()
