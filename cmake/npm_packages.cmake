# A test's npm packages, installed by the test build at the versions of the
# lock file in `folder` (`npm ci`) when they are not there yet: `target`
# does it. npm ci writes node_modules/.package-lock.json last; a newer lock
# file installs again.
include_guard(GLOBAL)
function(pawnshift_npm_packages target folder comment)
  add_custom_command(
    OUTPUT ${folder}/node_modules/.package-lock.json
    COMMAND ${PAWNSHIFT_NPM} ci --no-audit --no-fund
    WORKING_DIRECTORY ${folder}
    DEPENDS ${folder}/package.json ${folder}/package-lock.json
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${folder}/node_modules/.package-lock.json)
endfunction()
