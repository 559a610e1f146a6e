target_sources(pellomir_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainWndPictures.h ${CMAKE_CURRENT_LIST_DIR}/MainWndPictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmToolBar.h ${CMAKE_CURRENT_LIST_DIR}/frmToolBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmMain.h ${CMAKE_CURRENT_LIST_DIR}/frmMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmSplash.h ${CMAKE_CURRENT_LIST_DIR}/frmSplash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmAbout.h ${CMAKE_CURRENT_LIST_DIR}/frmAbout.cpp)

# Desktop integration: a launcher entry and the program's icon.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/mainwnd/pellomir.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/resources/mainwnd/pellomir.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
