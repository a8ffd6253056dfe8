# norv_fuzz_target(NAME SOURCE DIRS dir... LIBS lib...)
# A libFuzzer target built from SOURCE and every .cpp of the listed product
# folders, all compiled with coverage and the address and undefined-behaviour
# sanitizers, so libFuzzer sees the readers' branches.  The product
# libraries themselves stay uninstrumented for the other programs; what the
# listed folders call in other libraries comes from LIBS.
function(norv_fuzz_target name source)
  cmake_parse_arguments(A "" "" "DIRS;LIBS" ${ARGN})
  set(srcs ${source})
  foreach(dir ${A_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS} -fsanitize=fuzzer,address,undefined)
endfunction()
