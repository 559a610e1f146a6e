target_sources(pellomir_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frmToolBar.h)
