target_sources(pellomir_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ModMain.h ${CMAKE_CURRENT_LIST_DIR}/ModMain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Seams.h ${CMAKE_CURRENT_LIST_DIR}/Seams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Twips.h)
target_sources(pellomir_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProductionSeams.h ${CMAKE_CURRENT_LIST_DIR}/ProductionSeams.cpp)
