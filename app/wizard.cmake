# The wizard: data root dialog, production month dialog, their shared look and badges.
target_sources(pellomir_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MonthFolders.h ${CMAKE_CURRENT_LIST_DIR}/MonthFolders.cpp)
target_sources(pellomir_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BadgeButton.h ${CMAKE_CURRENT_LIST_DIR}/BadgeButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WizardDialog.h ${CMAKE_CURRENT_LIST_DIR}/WizardDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmSetup.h ${CMAKE_CURRENT_LIST_DIR}/frmSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frmDialog2.h ${CMAKE_CURRENT_LIST_DIR}/frmDialog2.cpp)
