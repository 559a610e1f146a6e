target_sources(pellomir_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DataLoader.h ${CMAKE_CURRENT_LIST_DIR}/DataLoader.cpp)
