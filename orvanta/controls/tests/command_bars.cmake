# Toolbar images, menu texts and geometry, accelerator names: the command bars' rules, without a display.
corv_add_test(command_bars_logic_test LABELS command-bars orvanta-k orvanta-n TIMEOUT 60 GROUP controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_bars_logic_test.cpp
  LIBS corv_controls)
# The menu bar, its popups, the toolbar and the command-bar host under a virtual display, driven with
# simulated mouse and keys.
if(TARGET corv_controls_ui)
  corv_add_test(command_bars_ui_test LABELS command-bars orvanta-k orvanta-l WX NO_MAIN TIMEOUT 120 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/command_bars_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
endif()
