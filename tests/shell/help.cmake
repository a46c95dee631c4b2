# The help and scripting windows.
kdr_add_test(NAME test_applet_helper SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppletHelperTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h
             LIBS kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
# Against the KDR3318 windows and the simulated controller; the board window
# lives in that program only, so the test compiles its sources itself.
kdr_add_test(NAME test_applet_helper_session
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppletHelperSessionTest.cpp
             ${PROJECT_SOURCE_DIR}/tests/chips/ChipSession.h
             ${PROJECT_SOURCE_DIR}/src/chips/kdr3318/Board.cpp
             ${PROJECT_SOURCE_DIR}/src/chips/kdr3318/Board.h
             ${PROJECT_SOURCE_DIR}/src/chips/kdr3318/Ui_Board.cpp
             ${PROJECT_SOURCE_DIR}/src/chips/kdr3318/Ui_Board.h
             LIBS kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
