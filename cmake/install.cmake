# cmake/install.cmake: the libraries as a package: one CMake package of the
# targets that installed themselves into the export set tvllibTargets
# (libtvllib beside its target in the top-level CMakeLists.txt, libtvl in
# libtvl/), and their pkg-config files. Each deliverable installs itself
# beside its target: tvl, its manual page and completion (tvl/), the fonts
# (fonts/), bdf2tvg (bdf2tvg/), the Python module (python/). Every path is
# relative to the prefix, so `cmake --install <build> --prefix P` may pick
# any P.
include(CMakePackageConfigHelpers)

set(TVL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tvllib)

# find_package(tvllib) gives the targets tvl::tvllib and tvl::tvl.
install(EXPORT tvllibTargets NAMESPACE tvl:: DESTINATION ${TVL_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tvllibConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tvllibConfig.cmake
  INSTALL_DESTINATION ${TVL_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tvllibConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/tvllibConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/tvllibConfigVersion.cmake
  DESTINATION ${TVL_PACKAGE_DIR})

# pkg-config: the prefix is found from the file's own place (pcfiledir),
# so the file is right for whatever prefix the install is given.
file(RELATIVE_PATH tvl_pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" tvl_pc_to_prefix "${tvl_pc_to_prefix}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(tvl_pc_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(tvl_pc_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
foreach(pc tvllib tvl)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
