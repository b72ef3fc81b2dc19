# Each deliverable is an internal static library (what tests link) plus the
# shipped binary built from it.  The shared sources in common/ are compiled
# into every internal library with that deliverable's configuration macro, so
# the three binaries carry their own copies of the logging module and CDll.

set(QOR_COMMON_DIR ${CMAKE_SOURCE_DIR}/common)

# qor_internal_library(<name> <config macro> <source dirs...>)
function(qor_internal_library name config)
  set(srcs)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  file(GLOB common_srcs CONFIGURE_DEPENDS ${QOR_COMMON_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${common_srcs} ${srcs})
  target_compile_definitions(${name} PUBLIC ${config}=1)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${QOR_COMMON_DIR})
  target_link_libraries(${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# qor_shared_library(<output name> <internal lib> <version script>)
function(qor_shared_library name internal map)
  add_library(${name} SHARED ${CMAKE_SOURCE_DIR}/common/empty.c)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    LINK_DEPENDS ${map})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${internal}>")
  target_link_options(${name} PRIVATE -Wl,--version-script=${map})
endfunction()

# qor_library_folder(<internal lib>): the sources of the calling topic folder
# (QorIp/<topic>, llipm/<topic>) join the internal library.  Each topic folder
# has a CMakeLists.txt of its own that calls this.
function(qor_library_folder internal)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  target_sources(${internal} PRIVATE ${srcs})
endfunction()
