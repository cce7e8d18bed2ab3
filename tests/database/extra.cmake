# The filter wizard's patterns are checked against the job-name matcher, which
# the inputs library provides behind the database's MatchJobNamePattern hook.
if(TARGET test_database_FilterWizard)
  target_link_libraries(test_database_FilterWizard PRIVATE qv_inputs)
endif()
