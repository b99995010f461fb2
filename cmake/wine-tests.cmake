# Under wine the first start makes the prefix (about ten seconds); doing it
# once, before the tests, keeps parallel tests from racing to make it.
# Each test that starts wineserver ends only once that server exits (it holds
# the test's output pipe), so no wine process outlives ctest.
add_test(NAME wine_prefix COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)

# Runs `target` under wine as one test: each start costs up to a second, so a
# test binary is one test here rather than one per test case.
function(quorlex_add_wine_test name target)
  add_test(NAME ${name} COMMAND ${target} ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
endfunction()
