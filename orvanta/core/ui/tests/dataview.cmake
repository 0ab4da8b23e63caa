# The data view window under a virtual display.
# Its own virtual display, so clicks simulated by other GUI tests run alongside never land on it.
corv_add_test(orvanta_dataview_ui_test LABELS data-view WX NO_MAIN TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_view2_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/wx_gtest_main.cpp
  LIBS corv_orvanta_core_ui)
