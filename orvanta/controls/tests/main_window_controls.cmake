# The page title bar, the flat splitter and the edits of the main window: their rules, without a display.
corv_add_test(controls_main_window_test LABELS main-window TIMEOUT 60 GROUP controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_window_controls_test.cpp
  LIBS corv_controls)
