# The scan engine's benchmark runs the device library's engine against the
# in-process scanner emulator.  The emulator library comes from the tests'
# build; without the tests it is built here from the same sources, with the
# emulator program, so that the end-to-end throughput benchmark drives an
# optimised emulator from the same build.
if(NOT TARGET scanemu)
  file(GLOB scanemu_sources ${CMAKE_SOURCE_DIR}/tests/emulator/*.cpp)
  list(FILTER scanemu_sources EXCLUDE REGEX "(_test|emulator_main)\\.cpp$")
  add_library(scanemu STATIC ${scanemu_sources})
  target_include_directories(scanemu PUBLIC ${CMAKE_SOURCE_DIR}/tests/emulator ${CMAKE_SOURCE_DIR}/common)
  target_link_libraries(scanemu PUBLIC JPEG::JPEG Threads::Threads)
  add_executable(scanner_emulator ${CMAKE_SOURCE_DIR}/tests/emulator/emulator_main.cpp)
  target_link_libraries(scanner_emulator PRIVATE scanemu)
  set_target_properties(scanner_emulator PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  add_dependencies(benchmarks scanner_emulator)
endif()
set(BENCH_LIBS vs_core scanemu)

# The end-to-end throughput benchmark's reference: the same bare decode as
# the engine benchmark's, in a program of its own.
add_executable(bare_jpeg_decode ${CMAKE_CURRENT_LIST_DIR}/bare_decode_main.cpp)
target_include_directories(bare_jpeg_decode PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(bare_jpeg_decode PRIVATE JPEG::JPEG)
set_target_properties(bare_jpeg_decode PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
add_dependencies(benchmarks bare_jpeg_decode)
