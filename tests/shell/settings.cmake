kdr_add_test(NAME test_settings SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp)
kdr_add_test(NAME test_settings_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingsWindowTest.cpp)
