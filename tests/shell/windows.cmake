# The shell's windows: log window, main window, small dialogs, tone player.
kdr_add_test(NAME test_beeper SOURCES ${CMAKE_CURRENT_LIST_DIR}/BeeperTest.cpp)
kdr_add_test(NAME test_dialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogsTest.cpp)
kdr_add_test(NAME test_logs SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogsTest.cpp)
kdr_add_test(NAME test_logs_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/LogsCommandTest.cpp
  LIBS kdrcore kdr_resources kdr_testsupport)
kdr_add_test(NAME test_mainwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowTest.cpp
             ${PROJECT_SOURCE_DIR}/tests/support/FileFaults.h)
kdr_add_test(NAME test_mainwindow_variant SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowVariantTest.cpp)
