# What `cmake --install` puts where the desktop finds it: the player and its companion reader,
# their manual pages, the application menu entry, the icon and the software-centre description.
include(GNUInstallDirs)

install(TARGETS ortavina RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/man/ortavina.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The reader is looked for beside the player. Its target may be defined after this file is read
# (or not at all), so the rule is made once the whole tree has been read.
function(ortavina_install_reader)
  if(TARGET ortavina-reader)
    install(TARGETS ortavina-reader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES data/man/ortavina-reader.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ortavina_install_reader)

install(FILES data/${ORTAVINA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${ORTAVINA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES data/icons/ortavina.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY data/icons/hicolor/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
