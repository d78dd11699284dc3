# Included by tests/e2e/CMakeLists.txt, where e2e_tests is made.
# The end-to-end suite again, against pawnshift.exe under Wine: the Windows
# build made with MinGW-w64 beside this build (windows/), one Wine server for
# the whole suite, the prefix under this build. Skipped only when the tools
# are missing, and the skip names their packages.
find_program(PAWNSHIFT_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(PAWNSHIFT_WINE wine)
find_program(PAWNSHIFT_WINESERVER wineserver)
find_program(PAWNSHIFT_WINE64 wine64 PATHS /usr/lib/wine)
set(windows_missing "")
if(NOT PAWNSHIFT_MINGW_CXX)
  list(APPEND windows_missing g++-mingw-w64-x86-64-posix)
endif()
if(NOT PAWNSHIFT_WINE OR NOT PAWNSHIFT_WINESERVER)
  list(APPEND windows_missing wine)
endif()
if(NOT PAWNSHIFT_WINE64)
  list(APPEND windows_missing wine64)
endif()

if(windows_missing)
  list(JOIN windows_missing ", " windows_missing_text)
  add_test(NAME wine.skipped
           COMMAND ${PAWNSHIFT_BASH} -c "echo '${windows_missing_text} not installed - skipped' && exit 77")
  set_tests_properties(wine.skipped PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

include(ExternalProject)
set(PAWNSHIFT_WINDOWS_DIR ${CMAKE_BINARY_DIR}/windows)
# Under make, the Windows build shares the jobs of the make that runs it.
if(CMAKE_GENERATOR MATCHES "Makefiles")
  set(windows_build $(MAKE) pawnshift)
else()
  set(windows_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target pawnshift)
endif()
ExternalProject_Add(pawnshift_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PAWNSHIFT_WINDOWS_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
             -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${windows_build}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
add_dependencies(e2e_tests pawnshift_windows)

set(PAWNSHIFT_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(PAWNSHIFT_WINE_TMPDIR ${CMAKE_BINARY_DIR}/wine-server)
set(PAWNSHIFT_WINE_ENV ${PAWNSHIFT_WINDOWS_DIR}/wine-env)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_env.in ${PAWNSHIFT_WINE_ENV} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine_run.in ${PAWNSHIFT_WINDOWS_DIR}/wine-run @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)

set(wine_server ${CMAKE_CURRENT_LIST_DIR}/wine_server.sh)
add_test(NAME wine.server_start
         COMMAND ${PAWNSHIFT_BASH} ${wine_server} start ${PAWNSHIFT_WINDOWS_DIR} ${PAWNSHIFT_WINESERVER})
add_test(NAME wine.server_stop
         COMMAND ${PAWNSHIFT_BASH} ${wine_server} stop ${PAWNSHIFT_WINDOWS_DIR} ${PAWNSHIFT_WINESERVER})
set_tests_properties(wine.server_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wine.server_stop PROPERTIES FIXTURES_CLEANUP wine)

# The same tests, the same expected bytes; the program runner takes the
# program's command from PAWNSHIFT_TEST_WINDOWS (see support/program_runner.h).
gtest_discover_tests(e2e_tests TEST_PREFIX "wine.e2e." TEST_LIST e2e_wine_tests
  DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "PAWNSHIFT_TEST_WINDOWS=${PAWNSHIFT_WINDOWS_DIR}"
             FIXTURES_REQUIRED wine)

# Whole databases, the same bytes from both programs: the real games and the
# random scores, with -s, -c auto, -i -e, -o -, -r, -j 1 and -j 4.
add_test(NAME wine.same_bytes_as_linux
         COMMAND ${PAWNSHIFT_BASH} ${CMAKE_CURRENT_LIST_DIR}/same_bytes_check.sh
                 $<TARGET_FILE:pawnshift> ${PAWNSHIFT_WINDOWS_DIR}
                 ${PAWNSHIFT_REAL_GAMES_DIR}/real ${PAWNSHIFT_RANDOM_DB})
set_tests_properties(wine.same_bytes_as_linux PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 300)
