# html: the HTML engine.
target_link_libraries(norv-inspect PRIVATE norv_platform_html norv_platform_gdi)
