# Helpers shared by every folder's CMakeLists.txt.
#
#   norv_library(NAME [DEPS ...] [SOURCES ...])
#     a static library of every .cpp in the current folder (not its sub-folders)
#     plus any extra SOURCES; the project root is on the include path.
#   norv_test(NAME [DEPS ...])
#     a GoogleTest program of every .cpp in the current folder, run by ctest.
#   norv_bench(NAME [DEPS ...])
#     a Google Benchmark program of every .cpp in the current folder.

function(norv_library name)
  cmake_parse_arguments(A "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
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
