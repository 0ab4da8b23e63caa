# The masked edit, tabbed page control, flat combo box, grid and outlook bar: rules without a display.
corv_add_test(controls_periphery_logic_test LABELS controls-periphery TIMEOUT 60 GROUP controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/periphery_logic_test.cpp
  LIBS corv_controls)
# The same controls under a virtual display, driven with simulated mouse and keys.
if(TARGET corv_controls_ui)
  corv_add_test(controls_periphery_ui_test LABELS controls-periphery orvanta-n WX NO_MAIN TIMEOUT 120 GROUP controls_ui_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/periphery_ui_test.cpp
    LIBS corv_controls_ui corv_wx_gtest_main)
endif()
corv_add_test(grid_model_test LABELS controls-periphery TIMEOUT 60 GROUP controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_model_test.cpp
  LIBS corv_controls)
corv_add_test(outbar_model_test LABELS controls-periphery orvanta-n TIMEOUT 60 GROUP controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/outbar_model_test.cpp
  LIBS corv_controls)
