# Page sets of the module families and the page host's switching rules.
corv_add_test(orvanta_page_host_test LABELS main-window TIMEOUT 60 GROUP orvanta_core_tests_2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/page_host_test.cpp
  LIBS corv_orvanta_core)
