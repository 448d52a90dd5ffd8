# Runs regsvr on the test server: register, list, unregister, and the failure paths.
file(REMOVE_RECURSE ${HOME_DIR})
file(MAKE_DIRECTORY ${HOME_DIR})
set(registry ${HOME_DIR}/resistra/registry)

function(run expected_code out_var)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${HOME_DIR} ${ARGN}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL expected_code)
    message(FATAL_ERROR "${ARGN}: exit ${code}, expected ${expected_code}\nstdout: ${out}\nstderr: ${err}")
  endif()
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_in text what)
  string(FIND "${text}" "${what}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "expected \"${what}\" in:\n${text}")
  endif()
endfunction()

function(expect_not_in text what)
  string(FIND "${text}" "${what}" pos)
  if(NOT pos EQUAL -1)
    message(FATAL_ERROR "did not expect \"${what}\" in:\n${text}")
  endif()
endfunction()

set(clsid "{5C1E7A42-0B3D-4E11-9A77-2D4F6B8C9E03}")

run(0 out ${REGSVR} ${SERVER})
expect_in("${out}" "DllRegisterServer in ${SERVER} succeeded.")
file(READ ${registry} reg)
expect_in("${reg}" "${clsid}")
expect_in("${reg}" "Resistra.TestCalc.1")

run(0 out ${REGSVR} --list ${SERVER})
expect_in("${out}" "Library TESTSERVERLib, version 1.2")
expect_in("${out}" "    [id 2] text Concat(text a, text b)  also named Join\n")
expect_in("${out}" "    [id 4] void Split(text whole, out-int number, out-text rest)\n")
expect_in("${out}" "    CLSID: ${clsid}")

# A bare file name is the file in the current folder (a copy where no library search would look).
set(server_dir ${HOME_DIR}/copy)
file(COPY ${SERVER} DESTINATION ${server_dir})
get_filename_component(server_name ${SERVER} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${HOME_DIR} ${REGSVR} --list ${server_name}
                WORKING_DIRECTORY ${server_dir} RESULT_VARIABLE code OUTPUT_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "regsvr --list ${server_name} in ${server_dir}: exit ${code}")
endif()
expect_in("${out}" "Library TESTSERVERLib")
execute_process(COMMAND ${CMAKE_COMMAND} -E env XDG_CONFIG_HOME=${HOME_DIR} ${REGSVR} ${server_name}
                WORKING_DIRECTORY ${server_dir} RESULT_VARIABLE code OUTPUT_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "regsvr ${server_name} in ${server_dir}: exit ${code}")
endif()
expect_in("${out}" "DllRegisterServer in ./${server_name} succeeded.")

run(0 out ${REGSVR} -u ${SERVER})
expect_in("${out}" "DllUnregisterServer in ${SERVER} succeeded.")
file(READ ${registry} reg)
expect_not_in("${reg}" "${clsid}")

# Unregistering again: the type library is gone, which is the library's own failure code.
run(1 out ${REGSVR} -u ${SERVER})
expect_in("${out}" "DllUnregisterServer in ${SERVER} failed, result 0x80040200")

run(1 out ${CMAKE_COMMAND} -E env TEST_SERVER_FAIL_REGISTER=1 ${REGSVR} ${SERVER})
expect_in("${out}" "DllRegisterServer in ${SERVER} failed, result 0x80040201")

run(3 out ${REGSVR} ${HOME_DIR}/missing.so)
expect_in("${out}" "missing.so: no such file")
run(3 out ${REGSVR} --list ${HOME_DIR}/missing.so)

run(4 out ${REGSVR} ${NOENTRY})
expect_in("${out}" "the entry point DllRegisterServer was not found")
run(4 out ${REGSVR} --list ${NOENTRY})
expect_in("${out}" "holds no readable type library")

run(2 out ${REGSVR})
run(2 out ${REGSVR} -u --list ${SERVER})
