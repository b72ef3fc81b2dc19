# Each deliverable is an internal static library (what tests link) plus the
# shipped binary built from it.  The shared sources in common/ are compiled
# into every internal library with that deliverable's configuration macro, so
# the three binaries carry their own copies of the logging module and CDll.

set(QOR_COMMON_DIR ${CMAKE_SOURCE_DIR}/common)
include(${CMAKE_CURRENT_LIST_DIR}/UnityStandalone.cmake)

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

# qor_unity_by_folder(<internal lib>): with VELTIS_UNITY, the library's C++
# sources build as one unit per folder (vs/Scan, QorIp/edge, common...).
# Each file keeps its file-local names in a namespace of its own or unique
# names, so that folder-mates never clash; -DVELTIS_UNITY=OFF builds every
# file alone, to tell a clash from a real error.
function(qor_unity_by_folder internal)
  if(NOT VELTIS_UNITY)
    return()
  endif()
  set_target_properties(${internal} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(srcs ${internal} SOURCES)
  foreach(src ${srcs})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    if(rel IN_LIST QOR_LIB_UNITY_STANDALONE)
      set_source_files_properties(${abs} TARGET_DIRECTORY ${internal} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    get_filename_component(dir ${rel} DIRECTORY)
    string(MAKE_C_IDENTIFIER "${internal}_${dir}" group)
    set_source_files_properties(${abs} TARGET_DIRECTORY ${internal} PROPERTIES UNITY_GROUP ${group})
  endforeach()
endfunction()

# qor_library_folder(<internal lib>): the sources of the calling topic folder
# (QorIp/<topic>, llipm/<topic>) join the internal library.  Each topic folder
# has a CMakeLists.txt of its own that calls this.
function(qor_library_folder internal)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  target_sources(${internal} PRIVATE ${srcs})
endfunction()
