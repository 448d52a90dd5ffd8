# Warnings are errors on the project's own code only (not on GoogleTest or system headers).
function(resistra_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)
endfunction()
