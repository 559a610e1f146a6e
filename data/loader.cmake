target_sources(pellomir_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DataLoader.h ${CMAKE_CURRENT_LIST_DIR}/DataLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DataFileReader.h ${CMAKE_CURRENT_LIST_DIR}/DataFileReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CellValues.h ${CMAKE_CURRENT_LIST_DIR}/CellValues.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ChartSort.h ${CMAKE_CURRENT_LIST_DIR}/ChartSort.cpp)
