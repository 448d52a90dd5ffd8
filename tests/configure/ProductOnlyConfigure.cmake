# Configures SOURCE into a fresh BINARY with the tests and benchmarks off and their packages disabled.
file(REMOVE_RECURSE ${BINARY})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -DRESISTRA_TESTS=OFF -DRESISTRA_BENCH=OFF
          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(REMOVE_RECURSE ${BINARY})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the product-only configure failed:\n${output}")
endif()
