# view: a map view on a headless window, driven by a script.
target_link_libraries(norv-inspect PRIVATE norv_map_view norv_platform_win32)
# The program's tools and callouts drag, zoom and identify in the view.
target_link_libraries(norv-inspect PRIVATE norv_mapview_callouts)
