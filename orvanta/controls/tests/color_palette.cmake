# The colour picker's palette: cells, hit test, placement and the pointer's press, move and release.
corv_add_test(color_palette_test LABELS frame TIMEOUT 60 GROUP controls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/color_palette_test.cpp
  LIBS corv_controls)
