# The application core: entry, MainApp, connection, workspaces, pipe server.
kdr_add_test(NAME test_core_values SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalServerValueTest.cpp)
kdr_add_test(NAME test_core_mainapp SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainAppTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h
             LIBS kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
kdr_add_test(NAME test_core_pipe SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalServerSocketTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h TIMEOUT 240)
kdr_add_test(NAME test_core_startfail SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainAppStartFailTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h)
kdr_add_test(NAME test_core_logfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageHandlerTest.cpp)
kdr_add_test(NAME test_core_workspace SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkspaceTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h)
if(TARGET KDR3318)
  kdr_add_test(NAME test_kdr3318_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramTest.cpp
               LIBS kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
  add_dependencies(test_kdr3318_program KDR3318)
endif()
