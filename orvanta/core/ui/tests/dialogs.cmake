# The terminal core's small dialogs (Domain parse, serial-port parameters) on a virtual display.
corv_add_test(core_dialogs_ui_test LABELS frame orvanta-l core-m WX NO_MAIN TIMEOUT 90 GROUP orvanta_core_ui_tests_2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/domain_parse_dlg_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serial_port_dlg_test.cpp
  LIBS corv_orvanta_core_ui corv_platform_wx corv_window_test_main)
corv_test_target(_core_dialogs_program core_dialogs_ui_test)
target_include_directories(${_core_dialogs_program} PRIVATE ${PROJECT_SOURCE_DIR})
