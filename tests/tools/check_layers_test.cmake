# The layering check must refuse exactly the two wrong includes of the fixture tree, and pass
# the project's own tree.
execute_process(COMMAND ${PYTHON} ${CHECK} ${FIXTURE} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes:\n${out}")
endif()
foreach(expected
    "platform/engine/core/clock.h: includes \"engine/ui/canvas.h\""
    "core/shop.cpp: includes \"sim/store.h\""
    "2 include(s) against the layering")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the check's report: ${expected}\n${out}")
  endif()
endforeach()
execute_process(COMMAND ${PYTHON} ${CHECK} ${ROOT} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the project's tree has includes against the layering:\n${out}")
endif()
