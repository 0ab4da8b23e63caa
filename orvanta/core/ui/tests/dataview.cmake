# The data view window under a virtual display.
corv_add_test(orvanta_dataview_ui_test LABELS data-view WX NO_MAIN TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_view2_test.cpp
  LIBS corv_orvanta_core_ui corv_wx_gtest_main)
