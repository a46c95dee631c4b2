# kdr_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [DBUS] [TIMEOUT <s>])
# A Qt Test executable registered with CTest, run on the offscreen platform.
# LIBS defaults to the whole library (kdrcore plus the compiled resources).
# DBUS runs the test inside its own session bus (dbus-run-session).
function(kdr_add_test)
  cmake_parse_arguments(T "DBUS" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LIBS)
    set(T_LIBS kdrcore kdr_resources)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(T_DBUS)
    add_test(NAME ${T_NAME} COMMAND dbus-run-session -- $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;KDR_SOURCE_DIR=${PROJECT_SOURCE_DIR};KDR_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
