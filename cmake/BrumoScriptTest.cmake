# brumo_add_script_test(NAME name PROGRAM target SCRIPT file EXPECTED file CONTENT dir [BUILD build])
# A test that runs the game program `target` (made with brumo_app::ProgramMain) headless with an
# automation script and passes when its answers equal the expected file. CONTENT is the folder
# that holds Resources/; BUILD picks one of the program's builds (default: its first).
set(BRUMO_RUN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/brumo_run_script.cmake)

function(brumo_add_script_test)
  cmake_parse_arguments(S "" "NAME;PROGRAM;SCRIPT;EXPECTED;CONTENT;BUILD" "" ${ARGN})
  foreach(required NAME PROGRAM SCRIPT EXPECTED CONTENT)
    if(NOT S_${required})
      message(FATAL_ERROR "brumo_add_script_test: ${required} is missing")
    endif()
  endforeach()
  get_filename_component(script ${S_SCRIPT} ABSOLUTE)
  get_filename_component(expected ${S_EXPECTED} ABSOLUTE)
  get_filename_component(content ${S_CONTENT} ABSOLUTE)
  add_test(NAME ${S_NAME}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${S_PROGRAM}> -DSCRIPT=${script}
            -DEXPECTED=${expected} -DCONTENT=${content} -DBUILD=${S_BUILD}
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/script_${S_NAME} -P ${BRUMO_RUN_SCRIPT})
  set_tests_properties(${S_NAME} PROPERTIES LABELS "script" TIMEOUT 300)
endfunction()
