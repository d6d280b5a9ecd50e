# One library target per module folder; tests are one executable per module.
include(GNUInstallDirs)

# All files of a target compile as one batch on every machine: it costs least on few cores and
# shows every clash of file-local names everywhere. The source check turns batches off.
option(BRUMO_UNITY "Compile each target's files as one combined batch" ON)
set(BRUMO_UNITY_BATCH 0 CACHE STRING "Source files compiled together (0: all files of a target)")

# Precompiled headers are built once per kind of target and reused by all of that kind: each
# built alone took about as long as compiling several source files, once for every module and
# test executable. A reusing target must compile with the same flags and definitions, so each
# holder links what gives its kind those (the modules' JSON and format libraries, the tests'
# fixture library).
function(brumo_pch_holder name headers)
  if(TARGET ${name})
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Only compiles the precompiled header that other targets reuse.\n")
  endif()
  add_library(${name} STATIC ${source})
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Installed targets: every module joins the export set "BrumoTargets" as Brumo::<name without
# brumo_>, and Brumo::framework links them all (top CMakeLists.txt), so a module added later is
# installed and exported without a line of its own. Game modules (GAME, or named in
# BRUMO_GAME_TARGETS: the tree's games and their content) stay in the tree. A header is public
# unless its name ends in "_internal.h": those are the engine's own parts, never installed.
# Include paths name the tree in the build and include/brumo (and include/brumo/platform) once
# installed, so both spell "engine/core/world.h" and "core/...".
set(BRUMO_INSTALL_INCLUDEDIR include/brumo)

# brumo_export(target [HEADERS h...]): installs and exports a target of the framework.
function(brumo_export name)
  cmake_parse_arguments(E "" "" "HEADERS" ${ARGN})
  string(REGEX REPLACE "^brumo_" "" export_name ${name})
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${export_name})
  add_library(Brumo::${export_name} ALIAS ${name})
  get_target_property(type ${name} TYPE)
  set(scope PUBLIC)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  endif()
  list(FILTER E_HEADERS EXCLUDE REGEX "_internal\\.h$")
  if(E_HEADERS)
    target_sources(${name} ${scope} FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${E_HEADERS})
  endif()
  target_include_directories(${name} ${scope} $<INSTALL_INTERFACE:${BRUMO_INSTALL_INCLUDEDIR}>
    $<INSTALL_INTERFACE:${BRUMO_INSTALL_INCLUDEDIR}/platform>)
  install(TARGETS ${name} EXPORT BrumoTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${BRUMO_INSTALL_INCLUDEDIR})
  set_property(GLOBAL APPEND PROPERTY BRUMO_EXPORTED_TARGETS ${name})
endfunction()

# brumo_module(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [HEADER_DIR dir | HEADERS ...] [GAME])
# HEADER_DIR: the folder whose *.h files are the module's headers (default: the current folder).
function(brumo_module name)
  cmake_parse_arguments(M "GAME" "HEADER_DIR" "SOURCES;DEPS;PRIVATE_DEPS;HEADERS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/platform>)
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  target_compile_features(${name} PUBLIC cxx_std_20)
  if(NOT M_GAME AND NOT name IN_LIST BRUMO_GAME_TARGETS)
    if(NOT M_HEADERS)
      if(NOT M_HEADER_DIR)
        set(M_HEADER_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      endif()
      file(GLOB M_HEADERS CONFIGURE_DEPENDS ${M_HEADER_DIR}/*.h)
    endif()
    brumo_export(${name} HEADERS ${M_HEADERS})
  endif()
  # The JSON library is reached by almost every file through the settings and records: parse it,
  # and the standard headers everyone uses, once for all modules.
  brumo_pch_holder(brumo_pch_modules "<nlohmann/json.hpp>;<functional>;<memory>;<string>;<vector>"
    nlohmann_json::nlohmann_json fmt::fmt Threads::Threads)
  target_precompile_headers(${name} REUSE_FROM brumo_pch_modules)
  # Compiled in batches, as the tests are: names in a source file's anonymous namespace must
  # differ from those of the other files of its module.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${BRUMO_UNITY} UNITY_BUILD_BATCH_SIZE ${BRUMO_UNITY_BATCH})
endfunction()

add_custom_target(brumo_threaded_tests)

# brumo_test(name SOURCES ... DEPS ... [THREADED]): THREADED tests also run under ThreadSanitizer.
function(brumo_test name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} brumo_testing GTest::gtest GTest::gmock)
  # The test framework's headers are the heaviest part of every test file: parse them once.
  brumo_pch_holder(brumo_pch_tests
    "<gtest/gtest.h>;<gmock/gmock.h>;<nlohmann/json.hpp>;<functional>;<memory>;<string>;<vector>"
    brumo_testing GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
  target_precompile_headers(${name} REUSE_FROM brumo_pch_tests)
  # Test files are small next to the headers they share: compiling them in batches of a few
  # files saves most of a cold build's time. Names in a test file's anonymous namespace must
  # therefore differ from those of the other test files of its executable.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${BRUMO_UNITY} UNITY_BUILD_BATCH_SIZE ${BRUMO_UNITY_BATCH})
  add_test(NAME ${name} COMMAND ${name})
  set(labels unit ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
    add_dependencies(brumo_threaded_tests ${name})
  endif()
  set(environment "BRUMO_TEST_CONTENT=${PROJECT_SOURCE_DIR}/content/Resources")
  if(BRUMO_SANITIZE STREQUAL "thread")
    list(APPEND environment "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/testing/tsan.supp")
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 300
    ENVIRONMENT "${environment}")
endfunction()
