# One library target per module folder; tests are one executable per module.
function(brumo_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform)
  target_link_libraries(${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
  # The JSON library is reached by almost every file through the settings and records: parse it,
  # and the standard headers everyone uses, once per module.
  target_precompile_headers(${name} PRIVATE <nlohmann/json.hpp> <functional> <memory> <string> <vector>)
endfunction()

add_custom_target(brumo_threaded_tests)

# brumo_test(name SOURCES ... DEPS ... [THREADED]): THREADED tests also run under ThreadSanitizer.
function(brumo_test name)
  cmake_parse_arguments(T "THREADED" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPS} brumo_testing GTest::gtest GTest::gmock)
  # The test framework's headers are the heaviest part of every test file: parse them once.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <functional> <memory> <string> <vector>)
  add_test(NAME ${name} COMMAND ${name})
  set(labels unit ${T_LABELS})
  if(T_THREADED)
    list(APPEND labels threaded)
    add_dependencies(brumo_threaded_tests ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT 300
    ENVIRONMENT "BRUMO_TEST_CONTENT=${PROJECT_SOURCE_DIR}/content/Resources")
endfunction()
