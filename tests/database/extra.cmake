# The filter wizard's patterns are checked against the job-name matcher, which
# the inputs library provides behind the database's MatchJobNamePattern hook.
target_link_libraries(${QV_TEST_TARGET} PRIVATE qv_inputs)
