# vk_glob(<var> <dir> <patterns...>): the sources under <dir> matching the patterns, re-globbed at build time, so a
# new file joins its target without editing CMake.
function(vk_glob var dir)
  set(patterns)
  foreach(p ${ARGN})
    list(APPEND patterns ${dir}/${p})
  endforeach()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${patterns})
  set(${var} ${found} PARENT_SCOPE)
endfunction()

