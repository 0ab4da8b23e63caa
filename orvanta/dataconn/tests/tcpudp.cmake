corv_add_test(dataconn_tcpudp_test LABELS tcpudp orvanta-n TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcpudp_replies_test.cpp
  LIBS corv_dataconn_tcpip GROUP orvanta_dataconn_link_tests)

corv_add_test(dataconn_tcpudp_module_test LABELS tcpudp orvanta-n TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tcpudp_module_test.cpp
  LIBS corv_dataconn_tcpip corv_modem_sim GROUP orvanta_dataconn_link_tests)
