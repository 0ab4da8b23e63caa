# The data view window under a virtual display.
corv_add_test(orvanta_dataview_ui_test LABELS data-view orvanta-n WX NO_MAIN TIMEOUT 300 GROUP orvanta_core_ui_tests_1
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_view2_test.cpp
  LIBS corv_orvanta_core_ui corv_wx_gtest_main)
# Received lines stamped at their arrival at the port, with the module simulator on a pseudo-terminal.
corv_add_test(orvanta_arrival_stamp_test LABELS data-view orvanta-shell WX NO_MAIN TIMEOUT 60 GROUP orvanta_core_ui_tests_1
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/arrival_stamp_test.cpp
  LIBS corv_orvanta_core_ui corv_modem_sim corv_wx_gtest_main)
