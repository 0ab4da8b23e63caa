# The skinned controls under a virtual display, driven with simulated mouse input.
if(TARGET corv_controls_ui)
  # Its own virtual display: simulated clicks must neither reach nor come from other GUI tests run alongside.
  corv_add_test(controls_ui_test LABELS controls WX NO_MAIN TIMEOUT 60
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/controls_ui_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/wx_gtest_main.cpp
    LIBS corv_controls_ui)
endif()
