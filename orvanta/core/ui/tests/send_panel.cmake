# The send panel, the favourites dialog and the display's keys on a virtual display, against the module
# simulator.
corv_add_test(send_panel_ui_test LABELS send-panel orvanta-port-loss orvanta-last-gaps ci-load orvanta-g WX NO_MAIN TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_panel_test.cpp
  LIBS corv_orvanta_core_ui corv_modem_sim)
target_include_directories(send_panel_ui_test PRIVATE ${PROJECT_SOURCE_DIR})
