# The plug-in SDK.  cmake --install build --component sdk --prefix P puts
#   P/include/norv/api/sdk/norv_core.h     the object model's interfaces,
#   P/include/norv/api/sdk/norv_plugin.h   the plug-in export,
#   P/include/norv/platform/com/*.h        the COM layer's headers,
#   P/lib/libnorv_com.a                    the COM layer as a library for plug-ins,
#   P/lib/cmake/NorvSDK/                   the CMake package NorvSDK,
# where a plug-in's own build finds them with
#   find_package(NorvSDK REQUIRED)   (CMAKE_PREFIX_PATH=P)
#   norv_add_plugin(my_plugin my_plugin.cpp)
# A plug-in carries its own copy of the COM layer (hidden inside it), so it
# needs nothing of the program's symbols and loads into any program that
# hosts plug-ins.  The library is built without sanitizers: plug-ins are
# built on their own, and their copy must not claim the program's globals.
find_package(Threads REQUIRED)
file(GLOB norv_sdk_com_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/platform/com/*.cpp)
add_library(norv_sdk_com STATIC ${norv_sdk_com_sources} ${PROJECT_SOURCE_DIR}/util/utf8.cpp)
set_target_properties(norv_sdk_com PROPERTIES OUTPUT_NAME norv_com EXPORT_NAME com
                      POSITION_INDEPENDENT_CODE ON)
target_include_directories(norv_sdk_com PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:include/norv>)
target_compile_options(norv_sdk_com PRIVATE -fno-sanitize=all)
target_link_libraries(norv_sdk_com PUBLIC ${CMAKE_DL_LIBS} Threads::Threads)
# Plug-ins keep the library's symbols to themselves.
target_link_options(norv_sdk_com INTERFACE "LINKER:--exclude-libs,libnorv_com.a")

add_library(norv_sdk INTERFACE)
set_target_properties(norv_sdk PROPERTIES EXPORT_NAME sdk)
target_include_directories(norv_sdk INTERFACE
  $<BUILD_INTERFACE:${NORV_SDK_GENERATED_DIR}> $<INSTALL_INTERFACE:include/norv>)
target_link_libraries(norv_sdk INTERFACE norv_sdk_com)
target_compile_features(norv_sdk INTERFACE cxx_std_20)
add_dependencies(norv_sdk_com norv_core_header)

install(TARGETS norv_sdk_com norv_sdk EXPORT NorvSDKTargets
        ARCHIVE DESTINATION lib COMPONENT sdk)
install(EXPORT NorvSDKTargets NAMESPACE NorvSDK:: DESTINATION lib/cmake/NorvSDK COMPONENT sdk)
install(FILES ${NORV_SDK_GENERATED_DIR}/api/sdk/norv_core.h ${PROJECT_SOURCE_DIR}/api/sdk/norv_plugin.h
        DESTINATION include/norv/api/sdk COMPONENT sdk)
file(GLOB norv_sdk_com_headers ${PROJECT_SOURCE_DIR}/platform/com/*.h)
install(FILES ${norv_sdk_com_headers} DESTINATION include/norv/platform/com COMPONENT sdk)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk/NorvSDKConfigVersion.cmake
  VERSION 1.0 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/sdk/NorvSDKConfig.cmake
              ${CMAKE_BINARY_DIR}/sdk/NorvSDKConfigVersion.cmake
        DESTINATION lib/cmake/NorvSDK COMPONENT sdk)
