# cmake/install.cmake: installing the libraries as a package (libtvllib and
# libtvl with their SONAME links, public headers, pkg-config files, one
# CMake package) and the font converter. The front end installs itself, its
# manual page and the fonts (tvl/CMakeLists.txt), the Python module itself
# (python/CMakeLists.txt). Every path is relative to the prefix, so
# `cmake --install <build> --prefix P` may pick any P.
include(CMakePackageConfigHelpers)

set(TVL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tvllib)
set(TVL_HEADER_DIR ${CMAKE_INSTALL_INCLUDEDIR}/tvllib)

# The headers have short, common names (crc.h, utf8.h), so they get a
# directory of their own, which users put on their include path.
target_include_directories(tvllib PUBLIC $<INSTALL_INTERFACE:${TVL_HEADER_DIR}>)

install(TARGETS tvllib EXPORT tvllibTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${TVL_HEADER_DIR})

# libtvl (tvl.h) joins the same package as tvl::tvl; its header sits beside
# the others.
target_include_directories(libtvl PUBLIC $<INSTALL_INTERFACE:${TVL_HEADER_DIR}>)
install(TARGETS libtvl EXPORT tvllibTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${TVL_HEADER_DIR})

# The demo program TVLlib is not installed: it reads its font from
# fonts/ under the working directory, so it runs from the build tree's
# source directory and nowhere else.

# The font converter needs no library.
install(TARGETS bdf2tvg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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
