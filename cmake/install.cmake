# cmake --install build --prefix P: the program in the XDG layout under P.
#   P/lib/norv/norv         the program, with what it finds beside itself:
#   P/lib/norv/norv.chm     its help file,
#   P/lib/norv/demo.vldat   the demo city;
#   P/lib/norv/libnorv_*.so the shared libraries of the program and plug-in;
#   P/lib/norv/Plugins/     the drawing-layer plug-in and its descriptor;
#   P/bin/norv              a link to the program (it finds its folder through
#                           its own path, links resolved);
#   P/share/applications/norv.desktop, P/share/mime/packages/norv-city.xml,
#   P/share/icons/hicolor/{32x32,scalable}/apps/norv.{png,svg}
#                           the desktop entry, the MIME type of city files
#                           and the program's icon (that of its main menu).
# The resources (strings, icons, theme) are compiled into the program.
set(NORV_PROGRAM_DIR lib/norv)
install(TARGETS norv RUNTIME DESTINATION ${NORV_PROGRAM_DIR})
# The shared libraries the program and its plug-in run on, beside the
# program (the program finds them in its own folder, the plug-in in the
# folder above its own).
get_property(norv_shared_targets GLOBAL PROPERTY NORV_SHARED_TARGETS)
if(norv_shared_targets)
  set_target_properties(norv ${norv_shared_targets} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${norv_shared_targets} LIBRARY DESTINATION ${NORV_PROGRAM_DIR})
endif()
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/norv.chm ${CMAKE_BINARY_DIR}/demo/demo.vldat
        DESTINATION ${NORV_PROGRAM_DIR})
install(TARGETS norv_sketchlayer_plugin LIBRARY DESTINATION ${NORV_PROGRAM_DIR}/Plugins)
install(FILES ${PROJECT_SOURCE_DIR}/sketchlayer/plugin/norv_sketchlayer.vlxpi
        DESTINATION ${NORV_PROGRAM_DIR}/Plugins)
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/norv-city.xml
        DESTINATION share/mime/packages)
install(FILES ${NORV_ICON_THEME_DIR}/32x32/apps/internet-web-browser.png
        DESTINATION share/icons/hicolor/32x32/apps RENAME norv.png)
install(FILES ${NORV_ICON_THEME_DIR}/scalable/apps/internet-web-browser.svg
        DESTINATION share/icons/hicolor/scalable/apps RENAME norv.svg)
# The link and the desktop entry name the prefix given at install time.
install(CODE [[
  set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(MAKE_DIRECTORY "${root}/bin" "${root}/share/applications")
  file(REMOVE "${root}/bin/norv")
  file(CREATE_LINK ../lib/norv/norv "${root}/bin/norv" SYMBOLIC)
  message(STATUS "Installing: ${root}/bin/norv -> ../lib/norv/norv")
  # Exec: the program quoted (", `, $ and \ take a backslash inside the
  # quotes), then the value escaped as a desktop-entry string (a backslash
  # doubled, a literal % doubled).
  set(exec "${CMAKE_INSTALL_PREFIX}/bin/norv")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "%" "%%" exec "${exec}")
  file(WRITE "${root}/share/applications/norv.desktop"
"[Desktop Entry]
Type=Application
Version=1.5
Name=Веллоран
Comment=Справочник организаций, карта и транспорт города
Exec=${exec} %f
Icon=norv
Terminal=false
MimeType=application/x-norv-city;
Categories=Education;Geography;
")
  message(STATUS "Installing: ${root}/share/applications/norv.desktop")
]])
