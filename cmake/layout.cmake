# cmake/layout.cmake: where everything is installed, relative to the prefix,
# and what an install into /usr does differently. Every install rule names
# its place here, and its component:
#
#   bin     tvl, bdf2tvg, their manual pages and tvl's shell completion
#   fonts   the fonts and control files, which tvl and libtvl both find
#   lib     libtvllib.so.2 and libtvl.so.1, what programs load
#   dev     the headers, the .so links, the pkg-config files, the CMake package
#   python  the Python module
#
# A prefix of /usr is the system's own, as a Debian package installs it:
# libtvl needs no run path to find libtvllib there (the loader looks in the
# system's library directory), manual pages are compressed, and zsh
# completion goes where Debian's zsh takes that of packages. Any other
# prefix (/usr/local, $HOME/.local, a scratch directory) is a private one,
# in which the libraries find each other through their run path.

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(TVL_SYSTEM_PREFIX ON)
else()
  set(TVL_SYSTEM_PREFIX OFF)
endif()

# The fonts; a Python wheel puts them inside its package.
set(TVL_FONT_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tvl/fonts CACHE STRING
  "Where the fonts and control files are installed, relative to the prefix")
# The headers have short, common names (crc.h, utf8.h), so they are
# installed in a directory of their own, which users put on their include
# path; libtvl's tvl.h joins them there.
set(TVL_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tvllib)
set(TVL_MAN1_DIR ${CMAKE_INSTALL_MANDIR}/man1)
# Shell completion, where bash-completion, zsh and fish look for that of
# installed programs.
set(TVL_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
if(TVL_SYSTEM_PREFIX)
  set(TVL_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
else()
  set(TVL_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
endif()
set(TVL_FISH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
# The CMake package, found as tvllib and as tvl.
set(TVL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tvllib)
set(TVL_PACKAGE_ALIAS_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tvl)

# The directories that installs write into, each relative to the prefix,
# for the uninstall target: those of them that an install creates are
# removed again by it, when it leaves them empty.
function(tvl_installs_into)
  set_property(GLOBAL APPEND PROPERTY TVL_INSTALL_DIRS ${ARGN})
endfunction()
tvl_installs_into(${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${TVL_HEADER_DIR}
  ${TVL_FONT_INSTALL_DIR}/licenses ${TVL_MAN1_DIR} ${TVL_BASH_COMPLETION_DIR}
  ${TVL_ZSH_COMPLETION_DIR} ${TVL_FISH_COMPLETION_DIR} ${TVL_PACKAGE_DIR}
  ${TVL_PACKAGE_ALIAS_DIR} ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The first step of every full install: it notes which of those
# directories are not there yet (cmake/uninstall.cmake writes the script
# once every directory is known).
install(CODE "include(\"${CMAKE_BINARY_DIR}/tvl_install_dirs.cmake\")")

# Where an installed manual page goes: as it is, or compressed in /usr.
# source is the page, perhaps written at install time; the install step is
# part of component.
function(tvl_install_manpage source component)
  if(TVL_SYSTEM_PREFIX)
    get_filename_component(name ${source} NAME)
    set(packed ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    install(CODE "execute_process(COMMAND gzip -9nc \"${source}\" OUTPUT_FILE \"${packed}\"
                    RESULT_VARIABLE failed)
                  if(failed)
                    message(FATAL_ERROR \"gzip ${source} failed\")
                  endif()" COMPONENT ${component})
    install(FILES ${packed} DESTINATION ${TVL_MAN1_DIR} COMPONENT ${component})
  else()
    install(FILES ${source} DESTINATION ${TVL_MAN1_DIR} COMPONENT ${component})
  endif()
endfunction()
