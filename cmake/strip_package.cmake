# Run by CPack in the staging folder before it packs: removes the sections Debian's own
# packaging removes (.comment and .note), which strip alone keeps.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file ${staged})
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # an ELF file
    continue()
  endif()
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${file}"
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "strip ${file}: ${error}")
  endif()
endforeach()
