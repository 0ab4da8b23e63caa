# The numeric field of the voice pages' audio settings: range, refusal and steps.
corv_add_test(controls_num_field_test LABELS voice TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/num_field_test.cpp
  LIBS corv_controls)
