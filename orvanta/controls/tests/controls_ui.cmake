# The skinned controls under a virtual display, driven with simulated mouse input.
if(TARGET corv_controls_ui)
  corv_add_test(controls_ui_test LABELS controls orvanta-port-loss ci-stress ci-load WX NO_MAIN TIMEOUT 60 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/controls_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
endif()
