# sqlite3_amalgamation: SQLite built into our own libraries, for platforms
# that have no system SQLite to link (Windows).  Its source is the
# amalgamation that scripts/fetch_sqlite.sh makes from Debian's sqlite3
# source package and keeps in a cache outside the tree, one folder per
# version; it is compiled with the SQLITE_* options of Debian's own build,
# so that a store behaves the same on either platform.
#   UPDATE_SQLITE_SOURCE_DIR  that folder (found by the script when unset)
#   UPDATE_SQLITE_DEBIAN_VERSION  the Debian version it was made from
if(NOT UPDATE_SQLITE_SOURCE_DIR OR NOT EXISTS ${UPDATE_SQLITE_SOURCE_DIR}/sqlite3.c)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch_sqlite.sh
    OUTPUT_VARIABLE fetched OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE fetch_result)
  if(NOT fetch_result EQUAL 0)
    message(FATAL_ERROR "scripts/fetch_sqlite.sh could not make SQLite's amalgamation")
  endif()
  set(UPDATE_SQLITE_SOURCE_DIR ${fetched} CACHE PATH
      "SQLite's amalgamation, made by scripts/fetch_sqlite.sh" FORCE)
endif()
file(STRINGS ${UPDATE_SQLITE_SOURCE_DIR}/version UPDATE_SQLITE_DEBIAN_VERSION LIMIT_COUNT 1)
file(STRINGS ${UPDATE_SQLITE_SOURCE_DIR}/options sqlite_options)
list(TRANSFORM sqlite_options REPLACE "^-D" "")
message(STATUS "SQLite from Debian's source package ${UPDATE_SQLITE_DEBIAN_VERSION}: ${UPDATE_SQLITE_SOURCE_DIR}")

add_library(sqlite3_amalgamation STATIC ${UPDATE_SQLITE_SOURCE_DIR}/sqlite3.c)
target_compile_definitions(sqlite3_amalgamation PRIVATE ${sqlite_options})
# Its own code, as SQLite writes it: its warnings are not ours to mend.
target_compile_options(sqlite3_amalgamation PRIVATE -w)
target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC ${UPDATE_SQLITE_SOURCE_DIR})
target_compile_definitions(sqlite3_amalgamation INTERFACE
  RECORD_STORE_SQLITE_SOURCE="${UPDATE_SQLITE_DEBIAN_VERSION}")
set_target_properties(sqlite3_amalgamation PROPERTIES POSITION_INDEPENDENT_CODE ON)
