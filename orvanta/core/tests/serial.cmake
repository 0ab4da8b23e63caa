# Serial port and port enumeration of the terminal core.
target_link_libraries(corv_orvanta_core PUBLIC corv_platform_serial)

corv_add_test(core_serial_port_test LABELS serial
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_port_test.cpp
  LIBS corv_orvanta_core util
  TIMEOUT 120)
