# NorvSDK: what a plug-in of Norv is built against.
#   NorvSDK::sdk   the headers of the object model (api/sdk/norv_core.h,
#                  api/sdk/norv_plugin.h) and of the COM layer
#                  (platform/com/...), with the COM layer's library;
#   norv_add_plugin(NAME SOURCES...)
#                  a plug-in module NAME.so that links NorvSDK::sdk and
#                  exports nothing but CreateNorvPlugin.
# The package's version is the plug-in API's ("API-1.0" is 1.0).
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include(${CMAKE_CURRENT_LIST_DIR}/NorvSDKTargets.cmake)

function(norv_add_plugin name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  target_link_libraries(${name} PRIVATE NorvSDK::sdk)
endfunction()
