# The framework's benchmarks that measure a filter next to a peer use the
# algorithm library's bench-only peers, found and linked in one place.
include(${CMAKE_CURRENT_LIST_DIR}/../qorip/bench.cmake)
