# Serial port and port enumeration of the terminal core.
target_link_libraries(corv_orvanta_core PUBLIC corv_platform_serial)

corv_add_test(core_serial_port_test LABELS serial data-paths
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_port_test.cpp
  LIBS corv_orvanta_core util
  TIMEOUT 120)

corv_add_test(core_port_enum_test LABELS serial
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_enum_test.cpp
  LIBS corv_orvanta_core util
  UMOCKDEV
  TIMEOUT 60)
target_compile_definitions(core_port_enum_test PRIVATE
  CORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/platform/tests/data")
