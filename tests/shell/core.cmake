# The application core: entry, MainApp, connection, workspaces, pipe server.
kdr_add_test(NAME test_core_values SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalServerValueTest.cpp)
kdr_add_test(NAME test_core_mainapp SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainAppTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h ${PROJECT_SOURCE_DIR}/tests/support/FileFaults.h
             LIBS kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
kdr_add_test(NAME test_core_pipe SOURCES ${CMAKE_CURRENT_LIST_DIR}/LocalServerSocketTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h TIMEOUT 240)
kdr_add_test(NAME test_core_startfail SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainAppStartFailTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h)
kdr_add_test(NAME test_core_logfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/MessageHandlerTest.cpp)
kdr_add_test(NAME test_core_workspace SOURCES ${CMAKE_CURRENT_LIST_DIR}/WorkspaceTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h ${PROJECT_SOURCE_DIR}/tests/support/FileFaults.h)
# A second program adding configuration directories, for two programs at once.
add_executable(kdr_configpaths_helper ${CMAKE_CURRENT_LIST_DIR}/ConfigPathsHelper.cpp
               ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h)
target_link_libraries(kdr_configpaths_helper PRIVATE kdrcore kdr_resources Qt6::Test)
target_include_directories(kdr_configpaths_helper PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(test_core_workspace PRIVATE
                           KDR_CONFIGPATHS_HELPER="$<TARGET_FILE:kdr_configpaths_helper>")
add_dependencies(test_core_workspace kdr_configpaths_helper)
if(TARGET KDR3318)
  kdr_add_test(NAME test_kdr3318_program SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProgramTest.cpp
               ${PROJECT_SOURCE_DIR}/tests/support/FileFaults.h
               LIBS kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
  add_dependencies(test_kdr3318_program KDR3318)
endif()
