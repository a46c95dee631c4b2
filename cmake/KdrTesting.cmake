# kdr_add_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [DBUS] [TIMEOUT <s>])
# A Qt Test executable registered with CTest, run on the offscreen platform.
# LIBS defaults to the whole library (kdrcore plus the compiled resources).
# Every test links the modal-box guard of tests/support.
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
  # Every test program fails an unanswered modal box instead of hanging, and
  # can make its syncs fail below a folder (tests/support/FailingSync.h); the
  # same functions come as a library to preload into the programs it starts.
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test kdr_modalguard kdr_failingsync)
  add_dependencies(${T_NAME} kdr_failingsync_preload)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(T_DBUS)
    add_test(NAME ${T_NAME} COMMAND dbus-run-session -- $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  # A home of its own for every test (file dialogs keep their history in the
  # configuration directory), and a runtime directory of its own: nothing a
  # test writes lands in the user's home, and tests never meet there.
  set(_home ${PROJECT_BINARY_DIR}/test-home/${T_NAME})
  file(MAKE_DIRECTORY ${_home}/config ${_home}/data ${_home}/cache ${_home}/run)
  file(CHMOD ${_home}/run PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;KDR_SOURCE_DIR=${PROJECT_SOURCE_DIR};KDR_BINARY_DIR=${PROJECT_BINARY_DIR};HOME=${_home};XDG_CONFIG_HOME=${_home}/config;XDG_DATA_HOME=${_home}/data;XDG_CACHE_HOME=${_home}/cache;XDG_RUNTIME_DIR=${_home}/run;KDR_FAILING_SYNC_LIBRARY=$<TARGET_FILE:kdr_failingsync_preload>")
endfunction()
