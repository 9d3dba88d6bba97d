# cmake/uninstall.cmake: run by the uninstall target (cmake -P), it removes
# what the last full install from this build put in place:
#
#   - every file and link of MANIFEST (install_manifest.txt, which the
#     install writes), and the bytecode that Python left beside a removed
#     .py file in __pycache__;
#   - the directories of DIRS (install_dirs.txt, written as the install
#     began) that the install created, once they are empty: a directory
#     that was there before stays, and so does one that holds anything the
#     install did not put there.
#
# Nothing else is touched. The two lists are removed at the end, so a
# second uninstall finds nothing to do and says so.
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is not there (run cmake --install first)")
endif()

file(STRINGS "${MANIFEST}" files)
set(pycache_dirs)
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    if(IS_DIRECTORY "${file}" AND NOT IS_SYMLINK "${file}")
      message(STATUS "Not removed, it is a directory now: ${file}")
      continue()
    endif()
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  else()
    message(STATUS "Already gone: ${file}")
  endif()
  if(file MATCHES "^(.*)/([^/]+)\\.py$")
    set(pycache "${CMAKE_MATCH_1}/__pycache__")
    file(GLOB compiled "${pycache}/${CMAKE_MATCH_2}.*.pyc")
    if(compiled)
      file(REMOVE ${compiled})
      list(APPEND pycache_dirs "${pycache}")
    endif()
  endif()
endforeach()

# rmdir removes a directory only when it is empty, which is the test.
function(remove_if_empty dir)
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    execute_process(COMMAND rmdir "${dir}" RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed)
      message(STATUS "Removing directory: ${dir}")
    endif()
  endif()
endfunction()

list(REMOVE_DUPLICATES pycache_dirs)
foreach(dir IN LISTS pycache_dirs)
  remove_if_empty("${dir}")
endforeach()

if(EXISTS "${DIRS}")
  file(STRINGS "${DIRS}" dirs)
  list(POP_FRONT dirs)  # the prefix the list belongs to
  # Deepest first, so that a directory is emptied of its own before it is
  # tried.
  list(SORT dirs)
  list(REVERSE dirs)
  foreach(dir IN LISTS dirs)
    remove_if_empty("${dir}")
  endforeach()
  file(REMOVE "${DIRS}")
endif()
file(REMOVE "${MANIFEST}")
