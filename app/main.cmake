# The start-up routine (it shows windows, so it lives in the ui library).
target_sources(pellomir_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Main.h ${CMAKE_CURRENT_LIST_DIR}/Main.cpp)
