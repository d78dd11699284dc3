# The benchmark database generator and the code it shares with the
# micro-benchmarks. Included by bench/CMakeLists.txt and by bench/smoke.cmake
# (from the tests), whichever comes first; it depends on nothing but the
# standard library.
include_guard(GLOBAL)

add_library(pawnshift_bench_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/corpus_scores.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/library_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_library.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bench_games.cpp
  ${CMAKE_CURRENT_LIST_DIR}/database_writer.cpp
)
target_include_directories(pawnshift_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The scores come from the real-games database (PAWNSHIFT_REAL_GAMES_DIR, set
# by the top CMakeLists.txt); `make_bench_db -c folder` reads another.
target_compile_definitions(pawnshift_bench_support PUBLIC
  PAWNSHIFT_CORPUS_DIR="${PAWNSHIFT_REAL_GAMES_DIR}")

add_executable(make_bench_db ${CMAKE_CURRENT_LIST_DIR}/make_bench_db.cpp)
target_link_libraries(make_bench_db PRIVATE pawnshift_bench_support)
