# Fails naming every file that clang-format would change.
file(GLOB_RECURSE _files RELATIVE ${ROOT}
     ${ROOT}/*.cpp ${ROOT}/*.h ${ROOT}/*.c)
list(FILTER _files EXCLUDE REGEX "^(build[^/]*|\\.git)/")
execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${_files}
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "files not in the tree's style (run clang-format -i on them):\n${_err}")
endif()
