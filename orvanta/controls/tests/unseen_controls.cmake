# The menu bar's operations no menu of the program uses, and the controls no window of the program shows or
# no part of it calls, under a virtual display in windows of the tests' own.
if(TARGET corv_controls_ui)
  corv_add_test(menu_bar_more_ui_test LABELS orvanta-l WX NO_MAIN TIMEOUT 120 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/menu_bar_more_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
  corv_add_test(unseen_controls_ui_test LABELS orvanta-l orvanta-n WX NO_MAIN TIMEOUT 120 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/unseen_controls_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
endif()
