# libtiff is the yardstick for the codec benchmarks; zxing-cpp, when installed,
# for the barcode reader.
find_package(TIFF REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZXING IMPORTED_TARGET zxing)
foreach(t IN LISTS QV_BENCH_TARGETS)
  target_link_libraries(${t} PRIVATE TIFF::TIFF)
  if(ZXING_FOUND)
    target_link_libraries(${t} PRIVATE PkgConfig::ZXING)
    target_compile_definitions(${t} PRIVATE QV_HAVE_ZXING=1)
  endif()
endforeach()
# Rendered pages: PostScript in bench/pages/, Ghostscript renderings cached
# in the build folder (see BenchPages.h).
foreach(t IN LISTS QV_BENCH_TARGETS)
  target_compile_definitions(${t} PRIVATE
    QV_BENCH_PAGES_SOURCE="${CMAKE_CURRENT_SOURCE_DIR}/pages"
    QV_BENCH_PAGES_CACHE="${CMAKE_CURRENT_BINARY_DIR}/pages")
endforeach()
# The reduction benchmark's popcount reference is built for this machine's
# best instruction set, as a plain version of the kernel would be.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-march=native QV_HAVE_MARCH_NATIVE)
if(QV_HAVE_MARCH_NATIVE)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/reduction.cpp ${CMAKE_CURRENT_SOURCE_DIR}/first_view.cpp
                              PROPERTIES COMPILE_OPTIONS -march=native)
endif()
# The canvas benchmark measures the user interface's pixel copies against Qt's.
if(TARGET bench_canvas AND TARGET qv_platform_ui)
  target_link_libraries(bench_canvas PRIVATE qv_platform_ui)
endif()
# The screen analysis also runs on a Ghostscript plate, rendered by the
# plates' generator into the build folder as the plate tests render it.
if(TARGET bench_screen_analysis)
  target_compile_definitions(bench_screen_analysis PRIVATE
    QV_SCREEN_PLATES_SOURCE="${PROJECT_SOURCE_DIR}/tools/screen-plates"
    QV_SCREEN_PLATES_DIR="${PROJECT_BINARY_DIR}/screen-plates"
    QV_SCREEN_PLATES_TOOL="${PROJECT_BINARY_DIR}/tools/tool_screen_plates")
  add_dependencies(bench_screen_analysis tool_screen_plates)
endif()
# The page lists', the page view's and the navigator's benchmarks draw with
# the views (Qt, offscreen); the navigator's reduction is measured against
# Qt's nearest scaler.
foreach(t bench_page_lists bench_roam_view bench_navigator)
  if(NOT TARGET ${t})
    continue()
  endif()
  if(TARGET qv_views)
    target_link_libraries(${t} PRIVATE qv_views)
  else()
    set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endforeach()
# The watcher of the real program's screen (bench/first_view_screen.sh)
# reads the X display through Xlib's shared-memory images.
if(TARGET bench_first_view_screen)
  find_package(X11)
  if(X11_FOUND AND X11_Xext_FOUND)
    target_link_libraries(bench_first_view_screen PRIVATE X11::X11 X11::Xext)
  else()
    set_target_properties(bench_first_view_screen PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endif()
