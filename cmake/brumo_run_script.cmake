# Runs a game program with an automation script and compares its answers with the expected file.
# -DPROGRAM=path -DSCRIPT=file -DEXPECTED=file -DCONTENT=dir -DWORK=dir [-DBUILD=name]
# A line that reads just "restart" ends one run of the program and starts the next on the same
# preference store and store state, as a player closing and reopening the game; it answers
# nothing itself, and the answers of all runs follow each other.
cmake_policy(VERSION 3.20)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(build_option "")
if(BUILD)
  set(build_option --build ${BUILD})
endif()

file(READ ${SCRIPT} script_text)
string(REPLACE "\r\n" "\n" script_text "${script_text}")
set(parts "")
set(part 0)
while(TRUE)
  string(FIND "${script_text}" "\nrestart\n" at)
  if(at EQUAL -1)
    file(WRITE ${WORK}/part${part}.script "${script_text}")
    list(APPEND parts ${part})
    break()
  endif()
  string(SUBSTRING "${script_text}" 0 ${at} head)
  math(EXPR rest_at "${at} + 9")
  string(SUBSTRING "${script_text}" ${rest_at} -1 script_text)
  file(WRITE ${WORK}/part${part}.script "${head}\n")
  list(APPEND parts ${part})
  math(EXPR part "${part} + 1")
endwhile()

set(answers "")
foreach(part ${parts})
  execute_process(
    COMMAND ${PROGRAM} run ${build_option} --content ${CONTENT} --prefs ${WORK}/prefs.db
            --log-level warning --script ${WORK}/part${part}.script
    OUTPUT_FILE ${WORK}/answers${part}.txt
    ERROR_FILE ${WORK}/log${part}.txt
    RESULT_VARIABLE rc
    TIMEOUT 120)
  if(NOT rc EQUAL 0)
    file(READ ${WORK}/log${part}.txt log)
    message(FATAL_ERROR "${PROGRAM} exited with ${rc} (run ${part})\n${log}")
  endif()
  file(READ ${WORK}/answers${part}.txt part_answers)
  string(APPEND answers "${part_answers}")
endforeach()
file(WRITE ${WORK}/answers.txt "${answers}")

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files --ignore-eol ${WORK}/answers.txt ${EXPECTED}
                RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  file(READ ${WORK}/answers.txt answers)
  file(READ ${EXPECTED} expected)
  message(FATAL_ERROR "answers differ from ${EXPECTED}\n--- got:\n${answers}\n--- expected:\n${expected}")
endif()
message(STATUS "script ${SCRIPT}: answers as expected")
