# Tests of the catalogues: file access, the APN table and lookup against fixtures and the shipped catalogue,
# the shipped files read by the sqlcipher program, and the APN list dialog under a virtual display.
corv_add_test(databases_test LABELS databases orvanta-pages orvanta-n TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/db_session_test.cpp ${CMAKE_CURRENT_LIST_DIR}/apn_table_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/apn_lookup_test.cpp
  LIBS corv_databases GROUP orvanta_databases_tests)
corv_test_target(_databases_tests databases_test)
target_compile_definitions(${_databases_tests} PRIVATE CORV_SHIPPED_PARAM_DIR="${CORV_ORVANTA_PARAM_DIR}")
add_dependencies(${_databases_tests} orvanta_catalogues)

# The shipped files open with the sqlcipher program and the default keys, and not without a key.
find_program(CORV_SQLCIPHER_CLI sqlcipher REQUIRED)
add_test(NAME databases_shipped_cli_test
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/shipped_cli_test.sh ${CORV_SQLCIPHER_CLI} ${CORV_ORVANTA_PARAM_DIR})
set_tests_properties(databases_shipped_cli_test PROPERTIES LABELS databases TIMEOUT 60)

if(TARGET corv_databases_ui)
  corv_add_test(databases_ui_test LABELS databases orvanta-pages orvanta-shell WX NO_MAIN TIMEOUT 150
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/apn_list_dlg_test.cpp
    LIBS corv_databases_ui corv_window_test_main GROUP orvanta_databases_ui_tests)
  # The APN selection dialog, which the program builds but no window opens.
  corv_add_test(apn_selection_ui_test LABELS databases orvanta-k WX NO_MAIN TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/apn_selection_dlg_test.cpp
    LIBS corv_databases_ui corv_window_test_main GROUP orvanta_databases_ui_tests)
  # The APN authority-code dialog, which the program builds but no window opens, and the hidden pieces of the
  # AT commands manager and its workbook path dialog.
  corv_add_test(catalogue_pieces_ui_test LABELS databases orvanta-l orvanta-n WX NO_MAIN TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/catalogue_pieces_test.cpp
    LIBS corv_databases_ui corv_window_test_main GROUP orvanta_databases_ui_tests)
  # The APN list and the AT commands manager when a change cannot be made: another program holding the
  # catalogue, the manager's guards, a class removed meanwhile, an index the classification manager keeps.
  corv_add_test(catalogue_refusals_ui_test LABELS databases pages-m orvanta-n WX NO_MAIN TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/catalogue_refusals_test.cpp
    LIBS corv_databases_ui corv_window_test_main GROUP orvanta_databases_ui_tests)
endif()

# The AT Command and script pages' logic: the catalogue reading, the script files and the run against the
# module simulator.
corv_add_test(atcommand_test LABELS atcommand orvanta-pages TIMEOUT 120
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/atc_catalogue_test.cpp ${CMAKE_CURRENT_LIST_DIR}/script_test.cpp
  LIBS corv_databases corv_modem_sim GROUP orvanta_databases_tests)

if(TARGET corv_databases_ui)
  # 60 s on two cores that three times as much other work keeps busy.
  corv_add_test(atcommand_ui_test LABELS atcommand orvanta-pages ci-load orvanta-h orvanta-k WX NO_MAIN TIMEOUT 180
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/atcommand_ui_test.cpp
    LIBS corv_databases_ui corv_modem_sim corv_window_test_main GROUP orvanta_databases_ui_tests)
endif()

# The AT commands manager: its changes to the catalogue, the workbook exchange checked against openpyxl, and
# its dialogs driven under a virtual display.
corv_add_test(atc_manager_test LABELS atc-manager orvanta-h orvanta-j tools-n orvanta-n TIMEOUT 180
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/atc_manager_test.cpp
  LIBS corv_databases GROUP orvanta_databases_tests)
# Debian's own python3, which carries python3-openpyxl (a python3 earlier in PATH may lack it).
find_program(CORV_DEBIAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT CORV_DEBIAN_PYTHON3)
  find_program(CORV_DEBIAN_PYTHON3 python3 REQUIRED)
endif()
corv_test_target(_databases_tests atc_manager_test)
target_compile_definitions(${_databases_tests} PRIVATE CORV_WORKBOOK_PEER="${CMAKE_CURRENT_LIST_DIR}/workbook_peer.py"
                                                        CORV_PYTHON3="${CORV_DEBIAN_PYTHON3}")

if(TARGET corv_databases_ui)
  corv_add_test(atc_manager_ui_test LABELS atc-manager orvanta-h orvanta-pages orvanta-pages-2 orvanta-shell orvanta-last-gaps orvanta-g orvanta-n WX NO_MAIN TIMEOUT 240
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/atc_manage_dlg_test.cpp
    LIBS corv_databases_ui corv_window_test_main GROUP orvanta_databases_ui_tests)
  # The import with the desktop's own message boxes, as the program shows them.
  corv_add_test(atc_import_box_test LABELS atc-manager orvanta-j WX NO_MAIN TIMEOUT 120
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/../ui/tests/atc_import_box_test.cpp
    LIBS corv_databases_ui corv_window_test_main GROUP orvanta_databases_ui_tests)
endif()
