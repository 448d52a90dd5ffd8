# Fails naming every CTest test whose name carries a printed parameter value: gtest prints a
# parameter it cannot show as its raw bytes, and test discovery keeps that in the name unless
# told NO_PRETTY_VALUES. Parameterised suites are named by their name generators instead.
execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "ctest -N failed in ${BUILD}")
endif()
string(REGEX MATCHALL "Test +#[0-9]+: [^\n]*(GetParam|TypeParam)\\(?\\)? = [^\n]*" _bad "${_out}")
if(_bad)
  list(JOIN _bad "\n" _list)
  message(FATAL_ERROR "test names with a printed parameter (give the discovery NO_PRETTY_VALUES and the suite a "
                      "name generator):\n${_list}")
endif()
