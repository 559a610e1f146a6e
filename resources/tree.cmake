# The chart tree's node pictures.
target_sources(pellomir_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tree.qrc)
