# The help and scripting windows.
kdr_add_test(NAME test_applet_helper SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppletHelperTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h
             LIBS kdrcore kdr_resources kdr_testsupport TIMEOUT 180)
