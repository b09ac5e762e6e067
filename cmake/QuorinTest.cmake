# quorin_add_test(<name> SOURCES <files...> LIBS <targets...> [DATABASE])
# One GoogleTest program per subject, one ctest entry per program. Windows run on Qt's offscreen
# platform. DATABASE marks a program that talks to both engines: it gets the PostgreSQL server that
# ./test.sh started (QUORIN_TEST_PG_* in the environment) and fails when there is none.
#
# Leaks fail a test like any other fault; tests/support/lsan.supp lists the toolkit's own.
# The time limit only catches a program that hangs: the largest programs run both engines through
# dozens of cases and need several times their usual few minutes on a machine busy with other
# builds and suites, so the limit is far above that.
set(QUORIN_SANITIZER_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
  "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/support/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
function(quorin_add_test name)
  cmake_parse_arguments(T "DATABASE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} quorin_testsupport GTest::gtest Qt6::Test)
  add_test(NAME ${name} COMMAND ${name})
  set(env "QT_QPA_PLATFORM=offscreen;${QUORIN_SANITIZER_ENV}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 1800)
  if(T_DATABASE)
    set_tests_properties(${name} PROPERTIES LABELS database)
  endif()
endfunction()
