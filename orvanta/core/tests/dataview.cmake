# Data view rendering, its model and the data log files. A program of its own: its GoogleTest environment sets
# the process's time zone for every case it runs.
corv_add_test(orvanta_dataview_test LABELS data-view hardening-3 orvanta-n orvanta-last-gaps orvanta-k orvanta-l core-m TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/display_render_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/display_model_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/data_log_test.cpp
  LIBS corv_orvanta_core)
