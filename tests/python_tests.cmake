# Python unittest classes as CTest tests, one test PREFIX.CLASS each, found
# in the folder's *_test.py and *_tests.py files rather than listed by hand.
# Editing or adding a file configures again, so a new class gets its test;
# PREFIX.all_classes_have_tests checks, with the modules imported, that
# unittest finds no class the listing missed.
#
#   add_python_test_classes(PREFIX [ENVIRONMENT VAR=value...] [OUT var])
#
# OUT names a variable that receives the tests' names.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(python_test_classes_script ${CMAKE_CURRENT_LIST_DIR}/python_test_classes.py)

function(add_python_test_classes prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUT" "ENVIRONMENT")
  file(GLOB files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*_test.py ${CMAKE_CURRENT_SOURCE_DIR}/*_tests.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -B ${python_test_classes_script} list ${files}
    OUTPUT_VARIABLE listing ERROR_VARIABLE problem RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR listing STREQUAL "")
    message(FATAL_ERROR "Python tests in ${CMAKE_CURRENT_SOURCE_DIR}: ${problem}")
  endif()
  string(STRIP "${listing}" listing)
  string(REPLACE "\n" ";" classes "${listing}")

  set(names)
  foreach(class IN LISTS classes)
    string(REGEX REPLACE "^.*\\." "" name ${class})
    add_test(NAME ${prefix}.${name}
      COMMAND ${Python3_EXECUTABLE} -B -m unittest -v ${class}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND names ${prefix}.${name})
  endforeach()
  add_test(NAME ${prefix}.all_classes_have_tests
    COMMAND ${Python3_EXECUTABLE} -B ${python_test_classes_script} check
            ${CMAKE_CURRENT_SOURCE_DIR} ${classes})
  set_tests_properties(${names} ${prefix}.all_classes_have_tests PROPERTIES
    ENVIRONMENT "${arg_ENVIRONMENT}")
  if(arg_OUT)
    set(${arg_OUT} ${names} PARENT_SCOPE)
  endif()
endfunction()
