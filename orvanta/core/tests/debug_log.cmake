corv_add_test(orvanta_core_debug_log_test LABELS platform core-m TIMEOUT 60 GROUP orvanta_core_tests_2
  SOURCES tests/debug_log_test.cpp
  LIBS corv_orvanta_core)
