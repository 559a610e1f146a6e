target_sources(pellomir_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MainWndPictures.h ${CMAKE_CURRENT_LIST_DIR}/MainWndPictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmToolBar.h
  ${CMAKE_CURRENT_LIST_DIR}/frmSplash.h ${CMAKE_CURRENT_LIST_DIR}/frmSplash.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmAbout.h ${CMAKE_CURRENT_LIST_DIR}/frmAbout.cpp)
