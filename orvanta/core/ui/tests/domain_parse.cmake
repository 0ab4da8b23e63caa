# The Domain parse tool dialog on a virtual display.
corv_add_test(domain_parse_dlg_test LABELS frame WX NO_MAIN TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/domain_parse_dlg_test.cpp
  LIBS corv_orvanta_core_ui corv_platform_wx)
target_include_directories(domain_parse_dlg_test PRIVATE ${PROJECT_SOURCE_DIR})
