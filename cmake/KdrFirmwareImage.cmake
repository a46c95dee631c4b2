# kdr_add_firmware_image(<target> <hex file>): an object library that compiles
# the Intel-HEX file in as the firmware dialogs' default image,
# ":/project/firmware.hex". A program (or a test) that links it offers the
# dialogs' "Use default" choices; without it they are not offered.
function(kdr_add_firmware_image target hexfile)
  get_filename_component(_hex "${hexfile}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT EXISTS "${_hex}" OR IS_DIRECTORY "${_hex}")
    message(FATAL_ERROR "Default firmware image not found: ${hexfile}")
  endif()
  set_source_files_properties("${_hex}" PROPERTIES QT_RESOURCE_ALIAS firmware.hex)
  add_library(${target} OBJECT)
  qt_add_resources(${target} ${target} PREFIX "/project" FILES "${_hex}")
  target_link_libraries(${target} PUBLIC Qt6::Core)
endfunction()
