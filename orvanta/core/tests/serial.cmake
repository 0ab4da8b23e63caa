# Serial port and port enumeration of the terminal core.
target_link_libraries(corv_orvanta_core PUBLIC corv_platform_serial)

corv_add_test(core_serial_port_test LABELS serial data-paths orvanta-l core-m orvanta-n GROUP orvanta_core_tests_3
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serial_port_test.cpp
  LIBS corv_orvanta_core util
  TIMEOUT 120)

corv_add_test(core_port_enum_test LABELS serial orvanta-l orvanta-n GROUP orvanta_core_tests_3
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/port_enum_test.cpp
  LIBS corv_orvanta_core util
  UMOCKDEV
  TIMEOUT 60)
corv_test_target(_port_enum_program core_port_enum_test)
target_compile_definitions(${_port_enum_program} PRIVATE
  CORV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/platform/tests/data")
