# Chart images: file rules, decoding, overlay and the display decision (core);
# the image pane and the load/merge functions (ui).
target_sources(pellomir_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ImageDecode.h ${CMAKE_CURRENT_LIST_DIR}/ImageDecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageFiles.h ${CMAKE_CURRENT_LIST_DIR}/ImageFiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageScale.h ${CMAKE_CURRENT_LIST_DIR}/ImageScale.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Overlay.h ${CMAKE_CURRENT_LIST_DIR}/Overlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageDisplay.h ${CMAKE_CURRENT_LIST_DIR}/ImageDisplay.cpp)
target_sources(pellomir_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ImagePane.h ${CMAKE_CURRENT_LIST_DIR}/ImagePane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modImaging.h ${CMAKE_CURRENT_LIST_DIR}/modImaging.cpp)
# The viewer's image display and zoom.
target_sources(pellomir_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frmViewerImages.cpp)
