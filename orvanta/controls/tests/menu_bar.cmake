# The command-bar host's menu bar under a virtual display: the focus it gives back, either mouse button in its
# popups, what the frame hears of the menu, its keys while it holds the focus, how its items and buttons are
# drawn, and the frame's own menu.
if(TARGET corv_controls_ui)
  corv_add_test(menu_bar_ui_test LABELS core-m command-bars orvanta-n WX NO_MAIN TIMEOUT 180 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/menu_bar_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
endif()
