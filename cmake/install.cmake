# cmake/install.cmake: the libraries as packages for other builds, and the
# way back out. One CMake package holds the targets that installed
# themselves into the export set tvllibTargets (libtvllib beside its target
# in the top-level CMakeLists.txt, libtvl in libtvl/), found as tvllib and
# as tvl; pkg-config files for both libraries; and the uninstall target.
# Each deliverable installs itself beside its target: tvl, its manual page
# and completion (tvl/), the fonts (fonts/), bdf2tvg (bdf2tvg/), the Python
# module (python/), each into the place cmake/layout.cmake names. Every
# path is relative to the prefix, so `cmake --install <build> --prefix P`
# may pick any P.
include(CMakePackageConfigHelpers)

# ---- The CMake package ----

# find_package(tvllib) and find_package(tvl) give the targets tvl::tvllib
# and tvl::tvl; the second package only takes in the first's targets.
install(EXPORT tvllibTargets NAMESPACE tvl:: DESTINATION ${TVL_PACKAGE_DIR} COMPONENT dev)
foreach(package tvllib tvl)
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/${package}Config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
  write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/${package} COMPONENT dev)
endforeach()

# ---- pkg-config ----

# The prefix is found from the file's own place (pcfiledir), so the file
# is right for whatever prefix the install is given. In /usr it is written
# as it is, so that pkg-config knows the system's directories in the flags
# and leaves them out.
if(TVL_SYSTEM_PREFIX)
  set(tvl_pc_prefix /usr)
else()
  file(RELATIVE_PATH tvl_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" tvl_pc_to_prefix "${tvl_pc_to_prefix}")
  set(tvl_pc_prefix "\${pcfiledir}/${tvl_pc_to_prefix}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(tvl_pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(tvl_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
foreach(pc tvllib tvl)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev)
endforeach()

# ---- Uninstall ----

# The script that the first install step runs (cmake/layout.cmake): it
# notes in install_dirs.txt which directories of the install are not there
# yet, so that uninstalling removes those it creates and no other. A
# second install into the same prefix keeps the list of the first, since
# the directories it finds are the first one's.
get_property(tvl_dirs GLOBAL PROPERTY TVL_INSTALL_DIRS)
set(tvl_all_dirs "")
foreach(dir IN LISTS tvl_dirs)
  while(NOT dir STREQUAL "" AND NOT dir STREQUAL "." AND NOT dir STREQUAL "/")
    list(APPEND tvl_all_dirs ${dir})
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES tvl_all_dirs)
list(SORT tvl_all_dirs)
set(TVL_INSTALL_DIRS_FILE ${CMAKE_BINARY_DIR}/install_dirs.txt)
file(WRITE ${CMAKE_BINARY_DIR}/tvl_install_dirs.cmake
"# Written by the configuration (cmake/install.cmake): notes which of the
# install's directories are not there yet.
set(_tvl_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
set(_tvl_record \"${TVL_INSTALL_DIRS_FILE}\")
set(_tvl_new \"\")
if(EXISTS \"\${_tvl_record}\")
  file(STRINGS \"\${_tvl_record}\" _tvl_old)
  list(POP_FRONT _tvl_old _tvl_old_root)
  if(_tvl_old_root STREQUAL \"\${_tvl_root}\")
    set(_tvl_new \${_tvl_old})
  endif()
endif()
# The prefix, and the directories above it that the install makes too.
set(_tvl_up \"\${_tvl_root}\")
while(NOT EXISTS \"\${_tvl_up}\" AND NOT _tvl_up STREQUAL \"/\" AND NOT _tvl_up STREQUAL \"\")
  list(APPEND _tvl_new \"\${_tvl_up}\")
  get_filename_component(_tvl_up \"\${_tvl_up}\" DIRECTORY)
endwhile()
foreach(_tvl_dir ${tvl_all_dirs})
  if(IS_ABSOLUTE \"\${_tvl_dir}\")
    set(_tvl_path \"\$ENV{DESTDIR}\${_tvl_dir}\")
  else()
    set(_tvl_path \"\${_tvl_root}/\${_tvl_dir}\")
  endif()
  if(NOT EXISTS \"\${_tvl_path}\")
    list(APPEND _tvl_new \"\${_tvl_path}\")
  endif()
endforeach()
list(REMOVE_DUPLICATES _tvl_new)
list(JOIN _tvl_new \"\\n\" _tvl_lines)
file(WRITE \"\${_tvl_record}\" \"\${_tvl_root}\\n\${_tvl_lines}\\n\")
")

# cmake --build BUILD --target uninstall: removes what the last full
# install from this build put in place (cmake/uninstall.cmake).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
    -DDIRS=${TVL_INSTALL_DIRS_FILE} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what cmake --install installed from this build"
  VERBATIM)
