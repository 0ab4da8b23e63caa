corv_add_test(orvanta_core_hex_view_test LABELS platform hardening-3 TIMEOUT 60 GROUP orvanta_core_tests_2
  SOURCES tests/hex_view_test.cpp
  LIBS corv_orvanta_core)
