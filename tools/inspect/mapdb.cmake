target_link_libraries(norv-inspect PRIVATE norv_mapdb norv_map)
