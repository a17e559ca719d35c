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

# The framework as one link item: the core carries every layer below it.
function(quo_framework_libs out)
  set(${out} quo_core PARENT_SCOPE)
endfunction()

# quo_add_bundle(NAME ID id SOURCES ... [LIBS ...] [RESOURCES dir] [DEPENDS targets...]
#                [NO_SCRIPT_PARAMETERS])
# Builds ${QUO_PLUGIN_DIR}/NAME.plugin: Contents/Info, Contents/Linux/NAME.so (exports only
# PluginMain) and Contents/Resources (a copy of RESOURCES; DEPENDS targets may write more there,
# into the folder given by the target property QUO_RESOURCES_DIR of the bundle target NAME).
# NO_SCRIPT_PARAMETERS gives the bundle an empty list of scripted keys, so that
# `filterhost about NAME --keys` says it has none and how to run it silently.
function(quo_add_bundle name)
  cmake_parse_arguments(B "NO_SCRIPT_PARAMETERS" "ID;RESOURCES;VERSION" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT B_VERSION)
    set(B_VERSION 1.0)
  endif()
  set(bundle ${QUO_PLUGIN_DIR}/${name}.plugin)
  add_library(${name} MODULE ${B_SOURCES})
  quo_framework_libs(framework)
  target_link_libraries(${name} PRIVATE ${B_LIBS} ${framework})
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/Linux
    QUO_RESOURCES_DIR ${bundle}/Contents/Resources)
  # The entry point lives in the framework's archive: pull it in. Hidden visibility keeps
  # everything else inside; undefined symbols are link errors.
  target_link_options(${name} PRIVATE -Wl,--undefined=PluginMain -Wl,--no-undefined)
  file(MAKE_DIRECTORY ${bundle}/Contents/Resources)
  file(WRITE ${bundle}/Contents/Info "identifier=${B_ID}\nname=${name}\nversion=${B_VERSION}\n")
  if(B_NO_SCRIPT_PARAMETERS)
    file(WRITE ${bundle}/Contents/Resources/ScriptKeys.txt "# key\tkind\tmin\tmax\tdefault\tname\titems\n")
  endif()
  if(B_RESOURCES)
    file(GLOB_RECURSE res_files CONFIGURE_DEPENDS ${B_RESOURCES}/*)
    add_custom_target(${name}_resources
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${B_RESOURCES} ${bundle}/Contents/Resources
      DEPENDS ${res_files}
      COMMENT "Copying ${name} resources")
    add_dependencies(${name} ${name}_resources)
  endif()
  foreach(dep ${B_DEPENDS})
    add_dependencies(${name} ${dep})
  endforeach()
  if(TARGET ${name}_script_keys)
    add_dependencies(${name} ${name}_script_keys)
  endif()
endfunction()

# quo_add_script_keys(NAME SOURCE INCLUDE_DIR): a generator SOURCE that writes the bundle's
# list of scripted keys from the filter's control table (in INCLUDE_DIR), run at build time
# into NAME.plugin/Contents/Resources/ScriptKeys.txt; `filterhost about NAME --keys` prints
# it. Call it before quo_add_bundle(NAME ...), as tools/ is added before the filters.
function(quo_add_script_keys name source include_dir)
  set(generator ${name}_keys_generator)
  add_executable(${generator} ${source})
  target_include_directories(${generator} PRIVATE ${include_dir})
  target_link_libraries(${generator} PRIVATE quo_sdk)
  set(list ${QUO_PLUGIN_DIR}/${name}.plugin/Contents/Resources/ScriptKeys.txt)
  add_custom_command(OUTPUT ${list}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QUO_PLUGIN_DIR}/${name}.plugin/Contents/Resources
    COMMAND ${generator} ${list}
    DEPENDS ${generator} VERBATIM
    COMMENT "Listing the scripted keys of ${name}")
  add_custom_target(${name}_script_keys DEPENDS ${list})
endfunction()
