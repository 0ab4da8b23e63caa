# The lists, numeric edit, progress bar and field filters that the send panel and the dialogs use.
corv_add_test(list_edit_logic_test LABELS send-panel TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_edit_logic_test.cpp
  LIBS corv_controls)
