# The terminal core's small dialogs (Domain parse, serial-port parameters) on a virtual display.
corv_add_test(core_dialogs_ui_test LABELS frame WX NO_MAIN TIMEOUT 90
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/domain_parse_dlg_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serial_port_dlg_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dialogs_test_main.cpp
  LIBS corv_orvanta_core_ui corv_platform_wx)
target_include_directories(core_dialogs_ui_test PRIVATE ${PROJECT_SOURCE_DIR})
