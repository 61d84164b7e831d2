# cmake --install: the program in bin/, its content tree in share/vistrel/ (where the program looks,
# from its own place: platform/rtl/ContentFolder.h), and what the desktop needs: the entry, the
# icons in the hicolor theme and the design files' MIME type. The paths stay bin/ and share/
# whatever GNUInstallDirs would say, since the program finds share/vistrel from bin/.
install(TARGETS vistrel RUNTIME DESTINATION bin)
# The picture reader, where the program looks for it from bin/ (platform/imaging/ReaderCodecs.h).
install(TARGETS vistrel-picture-reader RUNTIME DESTINATION libexec/vistrel)
# The reader program is the program's own, not a command: libexec/vistrel, where it looks
# (platform/sheets/SheetJob.h).
install(TARGETS vistrel-reader RUNTIME DESTINATION libexec/vistrel)
# Their modules beside them, where they load them from.
vistrel_install_program_modules(vistrel-reader libexec/vistrel reader-modules)
vistrel_install_program_modules(vistrel-picture-reader libexec/vistrel picture-reader-modules)
install(DIRECTORY ${VISTREL_CONTENT_DIR}/ DESTINATION share/vistrel
  PATTERN "*.stamp" EXCLUDE
  PATTERN "icons" EXCLUDE)
install(DIRECTORY ${VISTREL_CONTENT_DIR}/icons/hicolor DESTINATION share/icons)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/vistrel.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/vistrel.xml DESTINATION share/mime/packages)

# Into a live prefix (no DESTDIR, as a package's staging has) the desktop's caches are brought up
# to date, so that a file manager knows the type at once; a tool that is missing is skipped.
install(CODE [[
  if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
    find_program(_update_mime update-mime-database)
    find_program(_update_desktop update-desktop-database)
    if(_update_mime)
      execute_process(COMMAND ${_update_mime} "${CMAKE_INSTALL_PREFIX}/share/mime")
    endif()
    if(_update_desktop)
      execute_process(COMMAND ${_update_desktop} -q "${CMAKE_INSTALL_PREFIX}/share/applications")
    endif()
  endif()
]])
