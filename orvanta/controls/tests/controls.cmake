# Colour arithmetic, patterns, the bitmap writer and the placement tables of the skinned controls.
corv_add_test(controls_logic_test LABELS controls orvanta-port-loss TIMEOUT 60 GROUP controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/skin_colour_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dib_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/shade_pattern_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/layout_test.cpp
  LIBS corv_controls)
