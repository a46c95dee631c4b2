# The help and scripting windows.
kdr_add_test(NAME test_applet_helper SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppletHelperTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h
             LIBS kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
# Against the KDR3318 windows and the simulated controller.
kdr_add_test(NAME test_applet_helper_session
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppletHelperSessionTest.cpp
             ${PROJECT_SOURCE_DIR}/tests/chips/ChipSession.h
             LIBS kdr_chips_kdr3318 kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
