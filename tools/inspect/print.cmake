# print: the print flow of a city window into a PDF file.
target_link_libraries(norv-inspect PRIVATE norv_print norv_platform_print norv_shell_collection)
