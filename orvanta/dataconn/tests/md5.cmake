corv_add_test(dataconn_md5_test LABELS ppp kestrow-g TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/md5_test.cpp ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  LIBS corv_md5 GROUP orvanta_dataconn_ppp_tests)
