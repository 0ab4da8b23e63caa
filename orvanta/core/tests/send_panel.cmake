# The send panel's logic, the display's terminal keys and the favourite commands.
corv_add_test(send_panel_logic_test LABELS send-panel data-paths orvanta-h orvanta-k orvanta-l TIMEOUT 300 GROUP orvanta_core_tests_3
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/send_panel_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/terminal_keys_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/at_favourites_test.cpp
  LIBS corv_orvanta_core util)
