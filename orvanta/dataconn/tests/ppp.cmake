find_package(OpenSSL REQUIRED COMPONENTS Crypto)
corv_add_test(dataconn_ppp_codec_test LABELS ppp ppp-link
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppp_hex_fcs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ppp_frame_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ppp_options_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ppp_auth_test.cpp
  LIBS corv_dataconn OpenSSL::Crypto GROUP orvanta_dataconn_ppp_tests)

# Runs tshark as an independent decoder; skips itself where tshark is not installed.
corv_add_test(dataconn_ppp_tshark_test LABELS ppp ppp-link TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppp_tshark_test.cpp ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  LIBS corv_dataconn GROUP orvanta_dataconn_ppp_tests)

# The dial client against the simulated module's PPP peer: negotiation tables, the link's UDP traffic and the
# terminate, every frame the client sent checked by tshark where it is installed.
corv_add_test(dataconn_ppp_link_test LABELS ppp-link orvanta-n orvanta-pages pages-m TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppp_link_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ppp_udp_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ppp_settings_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  LIBS corv_dataconn corv_orvanta_core corv_modem_sim GROUP orvanta_dataconn_link_tests)

# Datagrams back to back over the open link through the program's port object, checked whole by the peer.
corv_add_test(dataconn_ppp_burst_test LABELS ppp-link data-paths TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppp_burst_test.cpp
  LIBS corv_dataconn corv_orvanta_core corv_modem_sim GROUP orvanta_dataconn_link_tests)
