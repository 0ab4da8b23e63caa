# Home page: synchronisation, initialisation, identification, information queries and the check sequence
# against the module simulator.
# Its catalogue fixture has a TempDir of its own, unlike the platform's that the tests of orvanta_core_tests_2
# use: the two never share a unity unit.
corv_add_test(home_sequences_test LABELS home orvanta-n TIMEOUT 180 GROUP orvanta_core_tests_3
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/home_sequences_test.cpp
  LIBS corv_orvanta_core corv_modem_sim corv_databases)
corv_test_target(_home_sequences_program home_sequences_test)
target_include_directories(${_home_sequences_program} PRIVATE ${PROJECT_SOURCE_DIR})

# The Home page's direct-send tools: file sender on a real port, baud-rate search, reply helpers.
corv_add_test(home_tools_test LABELS home TIMEOUT 60 GROUP orvanta_core_tests_2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/home_tools_test.cpp
  LIBS corv_orvanta_core corv_modem_sim)
corv_test_target(_home_tools_program home_tools_test)
target_include_directories(${_home_tools_program} PRIVATE ${PROJECT_SOURCE_DIR})
