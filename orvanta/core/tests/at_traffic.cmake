# AT traffic: send engine, receive path, send-and-wait, job queue, modem-line notices.
set(_at_tests ${CMAKE_CURRENT_LIST_DIR})
corv_add_test(at_receive_path_test LABELS at TIMEOUT 60
  SOURCES ${_at_tests}/receive_path_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
