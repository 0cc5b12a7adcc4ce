# Run by CPack before it makes the Debian package: the programs stripped as
# Debian strips its own, with the compilers' notes (.comment) gone too.
file(GLOB_RECURSE programs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*" "${CPACK_TEMPORARY_DIRECTORY}/usr/libexec/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
