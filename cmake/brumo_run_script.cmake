# Runs a game program with an automation script and compares its answers with the expected file.
# -DPROGRAM=path -DSCRIPT=file -DEXPECTED=file -DCONTENT=dir -DWORK=dir [-DBUILD=name]
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(build_option "")
if(BUILD)
  set(build_option --build ${BUILD})
endif()
execute_process(
  COMMAND ${PROGRAM} run ${build_option} --content ${CONTENT} --prefs ${WORK}/prefs.db
          --log-level warning --script ${SCRIPT}
  OUTPUT_FILE ${WORK}/answers.txt
  ERROR_FILE ${WORK}/log.txt
  RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  file(READ ${WORK}/log.txt log)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${WORK}/answers.txt ${EXPECTED}
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  file(READ ${WORK}/answers.txt answers)
  file(READ ${EXPECTED} expected)
  message(FATAL_ERROR "answers differ from ${EXPECTED}\n--- got:\n${answers}\n--- expected:\n${expected}")
endif()
message(STATUS "script ${SCRIPT}: answers as expected")
