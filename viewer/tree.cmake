# The viewer window, its chart tree and detail panel.
target_sources(pellomir_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChartTree.h ${CMAKE_CURRENT_LIST_DIR}/ChartTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartTreeModel.h ${CMAKE_CURRENT_LIST_DIR}/ChartTreeModel.cpp)
target_sources(pellomir_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/frmViewer.h ${CMAKE_CURRENT_LIST_DIR}/frmViewer.cpp)
