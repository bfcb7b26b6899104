# record_store_def(OUTPUT [HOST] [LACKING ORDINAL])
# Makes OUTPUT, a .def for record_store.dll that exports the operations of
# RECORD_STORE_OPERATIONS (store/record_store.h) by ordinal only, __stdcall
# names undecorated.  HOST adds our store's host functions by name, at the
# ordinals of RECORD_STORE_HOST_FUNCTIONS (record_store/record_store_host.h).
# LACKING leaves one ordinal out, for tests of a store that lacks it.  ld matches the undecorated names to the __stdcall
# functions; -Wl,--enable-stdcall-fixup keeps it from warning that it did.
set(RECORD_STORE_DEF_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(record_store_def output)
  cmake_parse_arguments(DEF "HOST" "LACKING" "" ${ARGN})
  set(header ${PROJECT_SOURCE_DIR}/store/record_store.h)
  set(host_header ${PROJECT_SOURCE_DIR}/record_store/record_store_host.h)
  set(source ${PROJECT_SOURCE_DIR}/store/record_store.def.in)
  if(DEF_HOST)
    set(macros -DRECORD_STORE_DEF_HOST -I${PROJECT_SOURCE_DIR}/store -imacros ${host_header})
  else()
    set(macros -imacros ${header})
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_C_COMPILER} -E -P -x c ${macros} ${source}
            -o ${output}.expanded
    COMMAND ${CMAKE_COMMAND} -DEXPANDED=${output}.expanded -DOUTPUT=${output}
            "-DLACKING=${DEF_LACKING}" -P ${RECORD_STORE_DEF_SCRIPT}
    DEPENDS ${header} ${host_header} ${source} ${RECORD_STORE_DEF_SCRIPT}
    COMMENT "Generating ${output}"
    VERBATIM)
endfunction()

# record_store_version_script(OUTPUT)
# Makes OUTPUT, the ELF version script of librecord_store.so: it exports
# record_store_export and the host functions of RECORD_STORE_HOST_FUNCTIONS,
# and nothing else.
function(record_store_version_script output)
  set(host_header ${PROJECT_SOURCE_DIR}/record_store/record_store_host.h)
  set(source ${PROJECT_SOURCE_DIR}/record_store/exports.map.in)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_C_COMPILER} -E -P -x c -I${PROJECT_SOURCE_DIR}/store
            -imacros ${host_header} ${source} -o ${output}.expanded
    COMMAND ${CMAKE_COMMAND} -DEXPANDED=${output}.expanded -DOUTPUT=${output}
            -DFORMAT=map -P ${RECORD_STORE_DEF_SCRIPT}
    DEPENDS ${host_header} ${source} ${RECORD_STORE_DEF_SCRIPT}
    COMMENT "Generating ${output}"
    VERBATIM)
endfunction()

# Run as a script: one line of the .def for each "@@" of the expansion; with
# FORMAT=map, one line of the version script.
if(CMAKE_SCRIPT_MODE_FILE AND FORMAT STREQUAL "map")
  file(READ ${EXPANDED} expanded)
  string(REPLACE "\n" " " expanded "${expanded}")
  # A version script's own ';' must not split the list below.
  string(REPLACE ";" "@SEMICOLON@" expanded "${expanded}")
  string(REPLACE "@@" ";" entries "${expanded}")
  list(REMOVE_AT entries 0)
  set(map "")
  foreach(entry IN LISTS entries)
    string(STRIP "${entry}" entry)
    string(REGEX REPLACE " +" " " entry "${entry}")
    string(REPLACE "@SEMICOLON@" ";" entry "${entry}")
    if(NOT entry STREQUAL "")
      string(APPEND map "${entry}\n")
    endif()
  endforeach()
  file(WRITE ${OUTPUT} "${map}")
elseif(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${EXPANDED} expanded)
  string(REPLACE "\n" " " expanded "${expanded}")
  string(REPLACE "@@" ";" entries "${expanded}")
  list(REMOVE_AT entries 0)  # what the headers left, pragmas and blanks
  string(CONCAT def "; record_store.dll exports the record store's operations by ordinal,\n"
          "; without names, each __stdcall with the types that record_store.h\n"
          "; gives.  Made from RECORD_STORE_OPERATIONS in record_store.h.\n")
  if(LACKING)
    string(APPEND def "; For tests: ordinal ${LACKING} is left out.\n")
  endif()
  if(expanded MATCHES "@@ record_store_last_error ")
    string(APPEND def "; Then our store's host functions (record_store_host.h), by name.\n")
  endif()
  foreach(entry IN LISTS entries)
    string(STRIP "${entry}" entry)
    string(REGEX REPLACE " +" " " entry "${entry}")
    if(entry STREQUAL "" OR (LACKING AND entry MATCHES " @${LACKING} "))
      continue()
    endif()
    if(entry MATCHES "^[A-Z]")
      string(APPEND def "${entry}\n")
    else()
      string(APPEND def "  ${entry}\n")
    endif()
  endforeach()
  file(WRITE ${OUTPUT} "${def}")
endif()
