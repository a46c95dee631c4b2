# "Update Firmware" through the application core, with a default image
# compiled in as KDR_DEFAULT_FIRMWARE would.
kdr_add_test(NAME test_core_firmware SOURCES ${CMAKE_CURRENT_LIST_DIR}/FirmwareMenuTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CoreTestSupport.h
             LIBS kdrcore kdr_resources kdr_testsupport kdr_test_firmware)
