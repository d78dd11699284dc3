# The CTest test e2e.bench_smoke: the output fingerprint of
# bench/expected_checksums.txt on the generated 2,000-game database.
# Included from tests/e2e/CMakeLists.txt (and from bench/ when both the
# tests and the benchmarks are built; the guard keeps it to one test).
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/make_bench_db.cmake)

find_program(PAWNSHIFT_BASH bash REQUIRED)
add_test(NAME e2e.bench_smoke
         COMMAND ${PAWNSHIFT_BASH} ${CMAKE_CURRENT_LIST_DIR}/smoke.sh
                 $<TARGET_FILE:make_bench_db> $<TARGET_FILE:pawnshift>
                 ${CMAKE_CURRENT_BINARY_DIR}/bench_smoke ${PAWNSHIFT_REAL_GAMES_DIR})
set_tests_properties(e2e.bench_smoke PROPERTIES TIMEOUT 300)
