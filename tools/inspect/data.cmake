target_link_libraries(norv-inspect PRIVATE norv_data)
