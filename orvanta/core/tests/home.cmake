# Home page: synchronisation, initialisation, identification, information queries and the check sequence
# against the module simulator.
corv_add_test(home_sequences_test LABELS home TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/home_sequences_test.cpp
  LIBS corv_orvanta_core corv_modem_sim corv_databases)
target_include_directories(home_sequences_test PRIVATE ${PROJECT_SOURCE_DIR})

# The Home page's direct-send tools: file sender on a real port, baud-rate search, reply helpers.
corv_add_test(home_tools_test LABELS home TIMEOUT 60
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/home_tools_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
target_include_directories(home_tools_test PRIVATE ${PROJECT_SOURCE_DIR})
