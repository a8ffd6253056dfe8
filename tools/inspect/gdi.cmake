# styles and stylesample: the style library and the drawing layer.
target_link_libraries(norv-inspect PRIVATE norv_map norv_platform_gdi)
