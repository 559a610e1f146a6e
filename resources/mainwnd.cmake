# Pictures of the main window, toolbar, splash and About windows, and the
# program's icon. The static library keeps them; MainWndResources.cpp makes sure
# they are registered before first use.
target_sources(pellomir_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/mainwnd.qrc)
