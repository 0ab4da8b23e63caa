# The menu bar over a side-bar menu and the plain OK and Cancel dialog under a virtual display, driven with
# simulated mouse and keys in windows of the tests' own.
if(TARGET corv_controls_ui)
  corv_add_test(menu_xp_bar_ui_test LABELS orvanta-k orvanta-l WX NO_MAIN TIMEOUT 120 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/menu_xp_bar_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
  corv_add_test(message_box_dlg_ui_test LABELS orvanta-k WX NO_MAIN TIMEOUT 90
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/message_box_dlg_ui_test.cpp
    LIBS corv_controls_ui corv_window_test_main)
endif()
