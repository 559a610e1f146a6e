# The sort-key dialog.
target_sources(pellomir_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frmDialog3.h ${CMAKE_CURRENT_LIST_DIR}/frmDialog3.cpp)
