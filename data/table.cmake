target_sources(pellomir_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ChartRecord.h
  ${CMAKE_CURRENT_LIST_DIR}/ChartTable.h ${CMAKE_CURRENT_LIST_DIR}/ChartTable.cpp)
target_sources(pellomir_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LargeArray.h ${CMAKE_CURRENT_LIST_DIR}/LargeArray.cpp)
