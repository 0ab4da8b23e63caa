# The controls as the core's dialogs hold them, on a virtual display: a system parameters colour picker with the
# desktop's colour dialog, the AT command list's header.
corv_add_test(dialog_controls_ui_test LABELS core-m WX NO_MAIN TIMEOUT 120 GROUP orvanta_core_ui_tests_2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_controls_test.cpp
  LIBS corv_orvanta_core_ui corv_platform_wx corv_window_test_main)
