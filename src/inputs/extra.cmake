# The TIFF input reads, edits and writes its files through libtiff 4;
# the LEN input compresses and expands its lines with zlib.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
if(TARGET ${QV_TARGET})
  get_target_property(qv_type ${QV_TARGET} TYPE)
  if(qv_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${QV_TARGET} INTERFACE PkgConfig::TIFF PkgConfig::ZLIB)
  else()
    target_link_libraries(${QV_TARGET} PUBLIC PkgConfig::TIFF PkgConfig::ZLIB)
  endif()
endif()
