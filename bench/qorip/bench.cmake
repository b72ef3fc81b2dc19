# The algorithm library's benchmarks measure each operation next to its
# closest peer in leptonica or OpenCV on the same page in the same run.  The
# peers are bench-only dependencies (libleptonica-dev, libopencv-imgproc-dev):
# only this file links them, and only OpenCV's core and imgproc libraries.
find_path(QORIP_LEPT_INCLUDE allheaders.h PATH_SUFFIXES leptonica REQUIRED)
find_library(QORIP_LEPT_LIB NAMES leptonica lept REQUIRED)
find_path(QORIP_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(QORIP_OPENCV_CORE opencv_core REQUIRED)
find_library(QORIP_OPENCV_IMGPROC opencv_imgproc REQUIRED)

if(NOT TARGET qorip_bench_peers)
  add_library(qorip_bench_peers INTERFACE)
  target_include_directories(qorip_bench_peers SYSTEM INTERFACE
    ${QORIP_LEPT_INCLUDE} ${QORIP_OPENCV_INCLUDE})
  target_link_libraries(qorip_bench_peers INTERFACE
    ${QORIP_LEPT_LIB} ${QORIP_OPENCV_IMGPROC} ${QORIP_OPENCV_CORE})
endif()
set(BENCH_LIBS vs_core qorip_bench_peers)
