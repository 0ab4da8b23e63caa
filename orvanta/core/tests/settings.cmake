corv_add_test(orvanta_core_settings_test LABELS platform hardening-3 orvanta-h TIMEOUT 60 GROUP orvanta_core_tests_2
  SOURCES tests/settings_test.cpp
  LIBS corv_orvanta_core)
