# The Home page's window against the module simulator, on a virtual display.
corv_add_test(home_panel_ui_test LABELS home orvanta-k WX NO_MAIN TIMEOUT 120 GROUP orvanta_core_ui_tests_1
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/home_panel_test.cpp
  LIBS corv_orvanta_core_ui corv_modem_sim corv_wx_gtest_main)
corv_test_target(_home_panel_ui_test_program home_panel_ui_test)
target_include_directories(${_home_panel_ui_test_program} PRIVATE ${PROJECT_SOURCE_DIR})
corv_add_test(home_check_sequence_ui_test LABELS home orvanta-shell orvanta-l core-m orvanta-n WX NO_MAIN TIMEOUT 120 GROUP orvanta_core_ui_tests_1
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/check_sequence_dlg_test.cpp
  LIBS corv_orvanta_core_ui corv_modem_sim corv_wx_gtest_main)
corv_test_target(_home_check_sequence_ui_test_program home_check_sequence_ui_test)
target_include_directories(${_home_check_sequence_ui_test_program} PRIVATE ${PROJECT_SOURCE_DIR})
