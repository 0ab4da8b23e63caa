corv_add_test(orvanta_core_receive_buffers_test LABELS platform orvanta-j TIMEOUT 60 GROUP orvanta_core_tests_2
  SOURCES tests/receive_buffers_test.cpp
  LIBS corv_orvanta_core)
