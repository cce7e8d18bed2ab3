# Runs one program of tools/ the way a slip of the hand would: "--help" must
# print the usage and succeed, an option the program does not know must fail
# and be named; neither may leave anything in the folder the program runs in
# (a generator that took "--help" for its output once wrote a page there).
#
#   cmake -DPROGRAM=<program[;script]> -DWORK=<empty scratch folder> -P CheckOptions.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run_in_work result output error)
  execute_process(COMMAND ${PROGRAM} ${ARGN} WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  file(GLOB left LIST_DIRECTORIES true "${WORK}/*" "${WORK}/.*")
  if(left)
    message(FATAL_ERROR "'${ARGN}' left ${left} behind")
  endif()
  set(${result} "${rc}" PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
  set(${error} "${err}" PARENT_SCOPE)
endfunction()

foreach(help --help -h)
  run_in_work(rc out err ${help})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${help}: status ${rc}, expected 0\n${err}")
  endif()
  if(NOT out MATCHES "^usage: ")
    message(FATAL_ERROR "${help}: no usage on standard output:\n${out}")
  endif()
endforeach()

# Alone, and in front of what would otherwise be a valid operand.
foreach(args "--no-such-option" "--no-such-option;out.PGB" "-x;out.PGB")
  run_in_work(rc out err ${args})
  if(rc EQUAL 0)
    message(FATAL_ERROR "'${args}' was accepted")
  endif()
  list(GET args 0 option)
  string(FIND "${err}" "unknown option: ${option}" named)
  if(named EQUAL -1)
    message(FATAL_ERROR "'${args}': the unknown option is not named:\n${err}")
  endif()
endforeach()
