# AT traffic: send engine, receive path, send-and-wait, job queue, modem-line notices.
set(_at_tests ${CMAKE_CURRENT_LIST_DIR})
corv_add_test(at_receive_path_test LABELS at hardening-3 orvanta-n TIMEOUT 60 GROUP orvanta_core_tests_1
  SOURCES ${_at_tests}/receive_path_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
corv_add_test(at_send_engine_test LABELS at TIMEOUT 60 GROUP orvanta_core_tests_1
  SOURCES ${_at_tests}/send_engine_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
corv_add_test(at_send_and_wait_test LABELS at hardening-3 orvanta-k orvanta-l core-m TIMEOUT 60 GROUP orvanta_core_tests_1
  SOURCES ${_at_tests}/send_and_wait_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
corv_add_test(at_job_queue_test LABELS at orvanta-l TIMEOUT 60 GROUP orvanta_core_tests_1
  SOURCES ${_at_tests}/at_job_queue_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
corv_add_test(at_modem_lines_test LABELS at TIMEOUT 30 GROUP orvanta_core_tests_1
  SOURCES ${_at_tests}/modem_lines_test.cpp
  LIBS corv_orvanta_core)
corv_add_test(at_commport_test LABELS at TIMEOUT 60 GROUP orvanta_core_tests_1
  SOURCES ${_at_tests}/commport_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
corv_add_test(at_page_host_port_test LABELS at data-paths orvanta-l TIMEOUT 300 GROUP orvanta_core_tests_1
  SOURCES ${_at_tests}/page_host_port_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
