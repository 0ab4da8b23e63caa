find_package(OpenSSL REQUIRED COMPONENTS Crypto)
corv_add_test(dataconn_ppp_codec_test LABELS ppp
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppp_hex_fcs_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ppp_frame_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ppp_options_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ppp_auth_test.cpp
  LIBS corv_dataconn OpenSSL::Crypto)

# Runs tshark as an independent decoder; skips itself where tshark is not installed.
corv_add_test(dataconn_ppp_tshark_test LABELS ppp TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ppp_tshark_test.cpp ${CMAKE_CURRENT_LIST_DIR}/run_program.cpp
  LIBS corv_dataconn)
