# view: a map view on a headless window, driven by a script.
target_link_libraries(norv-inspect PRIVATE norv_map_view norv_platform_win32)
