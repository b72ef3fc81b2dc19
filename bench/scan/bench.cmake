# The scan engine's benchmark runs the device library's engine against the
# in-process scanner emulator.  The emulator library comes from the tests'
# build; without the tests it is built here from the same sources.
if(NOT TARGET scanemu)
  file(GLOB scanemu_sources ${CMAKE_SOURCE_DIR}/tests/emulator/*.cpp)
  list(FILTER scanemu_sources EXCLUDE REGEX "(_test|emulator_main)\\.cpp$")
  add_library(scanemu STATIC ${scanemu_sources})
  target_include_directories(scanemu PUBLIC ${CMAKE_SOURCE_DIR}/tests/emulator ${CMAKE_SOURCE_DIR}/common)
  target_link_libraries(scanemu PUBLIC JPEG::JPEG Threads::Threads)
endif()
set(BENCH_LIBS vs_core scanemu)
