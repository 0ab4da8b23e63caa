# The send panel, the favourites dialog and the display's keys on a virtual display, against the module
# simulator.
corv_add_test(send_panel_ui_test LABELS send-panel orvanta-port-loss orvanta-last-gaps ci-load orvanta-g orvanta-h orvanta-j ci-j orvanta-k orvanta-l WX NO_MAIN TIMEOUT 180
  GROUP orvanta_core_ui_tests_2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_panel_test.cpp
  LIBS corv_orvanta_core_ui corv_modem_sim corv_window_test_main)
corv_test_target(_send_panel_ui_program send_panel_ui_test)
target_include_directories(${_send_panel_ui_program} PRIVATE ${PROJECT_SOURCE_DIR})
