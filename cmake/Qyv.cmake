# Helpers shared by every folder of the build.

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# qyv_library(<name> [DEPS ...] [EXCLUDE ...]): one static library from every
# .cpp/.h of the calling folder (not its subfolders) but the files EXCLUDE names.
function(qyv_library name)
  cmake_parse_arguments(QL "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_file ${QL_EXCLUDE})
    list(REMOVE_ITEM _src ${CMAKE_CURRENT_SOURCE_DIR}/${_file})
  endforeach()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${QL_DEPS})
endfunction()

# qyv_test(<name> LABEL <label> [SOURCES ...] [DEPS ...]): a GoogleTest
# executable whose cases are registered with CTest under the label.
# Every case runs with the offscreen platform and a private temp area.
# PER_SUITE registers one CTest test per test suite instead of per case, so
# the cases of a suite share one process (one engine start, one database).
function(qyv_test name)
  cmake_parse_arguments(QT "PER_SUITE" "LABEL;TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(NOT QT_SOURCES)
    file(GLOB QT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT QT_TIMEOUT)
    set(QT_TIMEOUT 300)
  endif()
  # `ctest -L '^<folder>$'` runs one folder's suites: the label is the folder's name
  # (anchored, since ctest reads it as a pattern and total would match totalwin).
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT QT_LABEL STREQUAL _folder)
    message(FATAL_ERROR "qyv_test(${name}): the label of tests/${_folder} is \"${_folder}\", not \"${QT_LABEL}\"")
  endif()
  add_executable(${name} ${QT_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${QT_DEPS} qyv_testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    QYV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QYV_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    QYV_PROGRAM_DIR="${QYV_PROGRAM_DIR}")
  if(NOT QT_PER_SUITE)
    gtest_discover_tests(${name}
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${QT_LABEL} TIMEOUT ${QT_TIMEOUT}
                 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  # The suites are read from the sources; a change of a source re-reads them.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QT_SOURCES})
  set(_suites "")
  foreach(_file ${QT_SOURCES})
    file(STRINGS ${_file} _lines REGEX "^TEST(_F)?\\(")
    foreach(_line ${_lines})
      string(REGEX REPLACE "^TEST(_F)?\\(([A-Za-z0-9_]+),.*" "\\2" _suite "${_line}")
      list(APPEND _suites ${_suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES _suites)
  foreach(_suite ${_suites})
    add_test(NAME ${QT_LABEL}.${_suite} COMMAND ${name} --gtest_filter=${_suite}.*
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_tests_properties(${QT_LABEL}.${_suite} PROPERTIES LABELS ${QT_LABEL} TIMEOUT ${QT_TIMEOUT}
                         ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt.
function(qyv_add_subfolders)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# A suite's fixtures, written at build time by its own script into
# <binary dir>/fixtures; OUTPUT is the file the script writes first.
function(qyv_fixtures target script output comment)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
  add_custom_command(OUTPUT ${_dir}/${output}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${_dir}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${PROJECT_SOURCE_DIR}/tools/xlstemplate.py
    COMMENT "${comment}")
  add_custom_target(${target} DEPENDS ${_dir}/${output})
endfunction()
