# Pictures of the wizard dialogs: the round Ok, Quit and New Root badges.
target_sources(pellomir_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wizard.qrc)
