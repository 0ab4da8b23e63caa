# Pieces of the controls no window of the program uses, in windows of the tests' own under a virtual display:
# the icon button's menu notice, hover tracking, focus and address, the hover bitmap button's size, focus,
# font and caption looks, the skinned page's drag and fit, the skin button's cancelled press and the side-bar
# menu's columns and font (on the UI thread); the outlook bar's window folders, sliding folder change, image
# lists, colour, context menu, delete question and pulse (on a thread of their own, to answer its question).
if(TARGET corv_controls_ui)
  corv_add_test(control_pieces_ui_test LABELS core-m orvanta-n WX NO_MAIN SCREEN_FILE TIMEOUT 180 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/control_pieces_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
  corv_add_test(outlook_bar_ui_test LABELS core-m orvanta-n WX NO_MAIN TIMEOUT 180 GROUP controls_own_thread_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/outlook_bar_ui_test.cpp
    LIBS corv_controls_ui corv_window_test_main)
endif()
