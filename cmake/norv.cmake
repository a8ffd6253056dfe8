# Helpers shared by every folder's CMakeLists.txt.
#
#   norv_library(NAME [DEPS ...] [SOURCES ...])
#     a static library of every .cpp in the current folder (not its sub-folders)
#     plus any extra SOURCES (an interface library when the folder holds only
#     headers); the project root is on the include path.  A folder listed in
#     NORV_SHARED_DIRS (the top-level CMakeLists.txt) makes a shared library
#     instead: what the program and the drawing-layer plug-in's module must
#     hold once (the window system with its display connection, window
#     registry and message loop, and everything it stands on).  A shared
#     library links only shared libraries of the project, so nothing static
#     is copied into it and into an executable beside it.
#   norv_test(NAME [DEPS ...])
#     a GoogleTest program of every .cpp in the current folder, run by ctest.
#   norv_bench(NAME [DEPS ...])
#     a Google Benchmark program of every .cpp in the current folder.
#
# Layering: the libraries are added bottom-up in the order of NORV_DIRS (the
# top-level CMakeLists.txt).  A library may link and include only libraries
# added before it (and itself); an upward link or include stops the
# configuration with the offending file and line, so no circle of libraries
# can creep back in.

set_property(GLOBAL PROPERTY NORV_DONE_DIRS "")

# The project folder of an include target "a/b/c.h" is "a/b".
function(_norv_check_includes dir)
  get_property(done GLOBAL PROPERTY NORV_DONE_DIRS)
  file(GLOB files ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(f ${files})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*$" "\\1" target "${line}")
      get_filename_component(tdir "${target}" DIRECTORY)
      if(tdir STREQUAL "" OR tdir STREQUAL dir)
        continue()
      endif()
      list(FIND NORV_DIRS "${tdir}" known)
      list(FIND done "${tdir}" below)
      if(known GREATER -1 AND below EQUAL -1)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
        message(FATAL_ERROR "layering: ${rel} includes \"${target}\" from ${tdir}, "
          "which lies above ${dir} (see NORV_DIRS)")
      endif()
    endforeach()
  endforeach()
endfunction()

# A shared library (or a header-only one among them) may stand only on
# shared libraries of the project: a static one below it would be copied
# into it and into every executable beside it, each copy with globals of its
# own.  Header-only libraries are looked through.
function(_norv_check_shared_deps name)
  foreach(dep ${ARGN})
    if(NOT dep MATCHES "^norv_" OR NOT TARGET ${dep})
      continue()
    endif()
    get_target_property(type ${dep} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(below ${dep} INTERFACE_LINK_LIBRARIES)
      if(below)
        _norv_check_shared_deps(${name} ${below})
      endif()
    elseif(NOT type STREQUAL "SHARED_LIBRARY")
      message(FATAL_ERROR "${name} is a shared library but stands on the static ${dep}: "
        "its folder belongs in NORV_SHARED_DIRS too")
    endif()
  endforeach()
endfunction()

function(norv_library name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(dep ${A_DEPS})
    if(dep MATCHES "^norv_" AND NOT TARGET ${dep})
      message(FATAL_ERROR "layering: ${name} (${dir}) links ${dep}, which is not "
        "built below it (see NORV_DIRS)")
    endif()
  endforeach()
  list(FIND NORV_DIRS "${dir}" known)
  if(known GREATER -1)
    _norv_check_includes("${dir}")
  endif()
  list(FIND NORV_SHARED_DIRS "${dir}" shared)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs OR A_SOURCES)
    if(shared GREATER -1)
      _norv_check_shared_deps(${name} ${A_DEPS})
      add_library(${name} SHARED ${srcs} ${A_SOURCES})
      # Calls inside the library bind to its own functions (no look-up
      # through the program or a stub per call), inline functions stay out
      # of its export table, and every symbol it uses must come from what it
      # links.
      target_compile_options(${name} PRIVATE -fno-semantic-interposition)
      set_target_properties(${name} PROPERTIES VISIBILITY_INLINES_HIDDEN ON)
      target_link_options(${name} PRIVATE "LINKER:--no-undefined" "LINKER:-Bsymbolic-functions")
      set_property(GLOBAL APPEND PROPERTY NORV_SHARED_TARGETS ${name})
    else()
      add_library(${name} STATIC ${srcs} ${A_SOURCES})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    if(shared GREATER -1)
      _norv_check_shared_deps(${name} ${A_DEPS})
    endif()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY NORV_DONE_DIRS "${dir}")
endfunction()

function(norv_test name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "NORV_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  # Test programs land in build/bin beside norv-inspect and norv-mkcity, so tests
  # that run the tools find them next to their own executable.
endfunction()

function(norv_bench name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
