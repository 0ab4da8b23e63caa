# The lists, numeric edit, progress bar and field filters that the send panel and the dialogs use.
corv_add_test(list_edit_logic_test LABELS send-panel TIMEOUT 60 GROUP controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/list_edit_logic_test.cpp
  LIBS corv_controls)

if(TARGET corv_controls_ui)
  corv_add_test(list_edit_ui_test LABELS send-panel orvanta-port-loss orvanta-last-gaps WX NO_MAIN TIMEOUT 120 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/list_edit_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
endif()

# The digit-only edit of the data pages and dialogs, however text reaches it.
if(TARGET corv_controls_ui)
  corv_add_test(digit_edit_ui_test LABELS orvanta-l WX NO_MAIN TIMEOUT 120 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/digit_edit_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
endif()
