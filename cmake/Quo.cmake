# Adds every immediate subfolder of the current source folder that has a CMakeLists.txt.
function(quo_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# quo_add_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest,
# run offscreen with its output folder in the build tree.
function(quo_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(outdir ${CMAKE_BINARY_DIR}/test-output)
  target_compile_definitions(${name} PRIVATE
    QUO_TEST_OUTPUT_DIR="${outdir}" QUO_PLUGIN_DIR="${QUO_PLUGIN_DIR}"
    QUO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" QUO_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  include(GoogleTest)
  gtest_discover_tests(${name}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUO_TEST_OUTPUT_DIR=${outdir}"
    DISCOVERY_TIMEOUT 60)
endfunction()
