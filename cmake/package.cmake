# cmake/package.cmake: Debian packages of the build, made by CPack:
#
#   cmake -S . -B build-deb -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release \
#     -DTVL_BUILD_TESTS=OFF && cmake --build build-deb -j && (cd build-deb && cpack -G DEB)
#
#   tvl         the components bin and fonts: tvl, bdf2tvg, the fonts and
#               control files, the manual pages, shell completion
#   libtvl1     the component lib: libtvllib.so.2 and libtvl.so.1
#   libtvl-dev  the component dev: headers, .so links, pkg-config files and
#               the CMake package
#
# The build must be configured for the prefix /usr, the one the packages
# install into: the tool and the library find their fonts from where they
# are, by the way the configuration computes, and an install into /usr
# leaves libtvl without a run path (cmake/layout.cmake). cpack refuses
# another build with a line saying so. Dependencies on the system's
# libraries are found by dpkg-shlibdeps (dpkg-dev); each package carries
# its copyright and changelog in /usr/share/doc/<package>. The Python
# module is not packaged: pip installs it (pyproject.toml).

set(TVL_DEBIAN_REVISION 1)
set(TVL_DEBIAN_VERSION ${PROJECT_VERSION}-${TVL_DEBIAN_REVISION})
set(TVL_MAINTAINER "tvl maintainers <tvl@example.org>")

# The package name of each group of components, and what it holds.
set(tvl_package_tool tvl)
set(tvl_package_runtime libtvl1)
set(tvl_package_devel libtvl-dev)

# ---- What every package carries in /usr/share/doc ----

if(TVL_SYSTEM_PREFIX)
  # The licence texts, each as the machine-readable format writes a text
  # (lines indented by one space, " ." for a blank line): the MIT licence
  # of the code as a License paragraph, and a Files paragraph for every
  # converted font that comes with a licence file in fonts/licenses, so that
  # a font added or renamed there needs nothing changed here.
  function(tvl_copyright_text lines var)
    set(text "")
    foreach(line IN LISTS lines)
      if(line STREQUAL "")
        string(APPEND text " .\n")
      else()
        string(APPEND text " ${line}\n")
      endif()
    endforeach()
    string(REGEX REPLACE "\n$" "" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
  endfunction()

  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE lines ENCODING UTF-8)
  list(FIND lines "" blank)
  list(SUBLIST lines ${blank} -1 lines)   # past the title line
  list(POP_FRONT lines)
  tvl_copyright_text("${lines}" EXPAT_TEXT)

  # A font's licence file: a line that says what the font was converted
  # from, a line that introduces the source's copyright lines and licence
  # (naming the licence in brackets, or else it is the SIL Open Font
  # License), a blank line, the copyright lines, a blank line, the licence.
  # The whole file is the paragraph's licence text.
  file(GLOB licence_files ${PROJECT_SOURCE_DIR}/fonts/licenses/*.txt)
  list(SORT licence_files)
  set(FONT_PARAGRAPHS "")
  foreach(file IN LISTS licence_files)
    get_filename_component(font ${file} NAME_WE)
    file(STRINGS ${file} lines ENCODING UTF-8)
    list(GET lines 1 intro)
    if(intro MATCHES "\\(([^)]+)\\)")
      set(licence ${CMAKE_MATCH_1})
    elseif(lines MATCHES "SIL OPEN FONT LICENSE Version 1\\.1")
      set(licence OFL-1.1)
    else()
      message(FATAL_ERROR "${file} names no licence: its second line should, in brackets")
    endif()
    set(copyright "")
    set(part 0)
    foreach(line IN LISTS lines)
      if(line STREQUAL "")
        math(EXPR part "${part} + 1")
      elseif(part EQUAL 1)
        if(copyright STREQUAL "")
          string(REGEX REPLACE "^Copyright ([(][cC][)] )?" "" line "${line}")
          set(copyright "${line}")
        else()
          string(APPEND copyright "\n ${line}")
        endif()
      endif()
    endforeach()
    if(copyright STREQUAL "")
      message(FATAL_ERROR "${file} has no copyright lines after its first blank line")
    endif()
    tvl_copyright_text("${lines}" text)
    string(APPEND FONT_PARAGRAPHS "Files: fonts/${font}.tvg fonts/licenses/${font}.txt\n"
      "Copyright: ${copyright}\nLicense: ${licence}\n${text}\n\n")
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in
    ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)

  # The changelog, dated as SOURCE_DATE_EPOCH says when it is set, so that
  # the packages can be built again byte for byte.
  string(TIMESTAMP TVL_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
    ${CMAKE_BINARY_DIR}/packaging/changelog.Debian @ONLY)
  execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog.Debian
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip of the changelog failed")
  endif()

  # Into the documentation directory of each package, only when it is
  # packaged: a plain install leaves them out.
  foreach(component bin lib dev)
    if(component STREQUAL "bin")
      set(package ${tvl_package_tool})
    elseif(component STREQUAL "lib")
      set(package ${tvl_package_runtime})
    else()
      set(package ${tvl_package_devel})
    endif()
    install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright
      ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endforeach()
endif()

# ---- CPack ----

set(CPACK_PACKAGE_NAME tvl)
set(CPACK_PACKAGE_VENDOR "the tvl project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TVL_MAINTAINER}")
# Each package's description starts with its own summary line; CPack puts
# the project's summary before it unless that is CPack's default one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_OUTPUT_FILE_PREFIX packages)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging/cpack_options.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/cpack_options.cmake
"# Written by the configuration (cmake/package.cmake), read by cpack.
if(NOT \"${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")
  message(FATAL_ERROR \"The packages install into /usr, and this build is configured for \"
    \"${CMAKE_INSTALL_PREFIX}: configure a build with -DCMAKE_INSTALL_PREFIX=/usr to package it\")
endif()
")

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL bin fonts lib dev)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENT_BIN_GROUP tool)
set(CPACK_COMPONENT_FONTS_GROUP tool)
set(CPACK_COMPONENT_LIB_GROUP runtime)
set(CPACK_COMPONENT_DEV_GROUP devel)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TVL_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TVL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/tvl/")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${tvl_package_tool})
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION text)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "banners of large letters drawn with characters
tvl renders text as banners: each character becomes its glyph from a font,
a picture several rows tall drawn with ordinary characters. Glyphs are
kerned or smushed together, lines are word-wrapped, justified and laid
out in either direction, and banners can be coloured or written as HTML
and SVG.

This package holds the program tvl with its fonts and control files, the
font converters bdf2tvg (bitmap fonts) and otf2tvg (outline fonts), their
manual pages, and bash, zsh and fish completion.")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${tvl_package_runtime})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "${tvl_package_tool}")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "banners of large letters rendered into memory, and byte streams
libtvl renders a banner into memory, exactly as the program tvl prints it
for the same text and settings, through the C API of tvl.h. libtvllib
reads plain files and zip members as byte streams, inflates DEFLATE data
and converts CRC-32 and UTF-8.

This package holds the shared libraries libtvl.so.1 and libtvllib.so.2;
the fonts come with the package tvl.")

set(CPACK_DEBIAN_DEVEL_PACKAGE_NAME ${tvl_package_devel})
set(CPACK_DEBIAN_DEVEL_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVEL_PACKAGE_DEPENDS "${tvl_package_runtime} (= ${TVL_DEBIAN_VERSION})")
set(CPACK_DEBIAN_DEVEL_DESCRIPTION "banners of large letters rendered into memory - development files
libtvl renders a banner into memory, exactly as the program tvl prints it
for the same text and settings, through the C API of tvl.h; libtvllib
holds its byte streams, inflate, CRC-32 and UTF-8 conversion.

This package holds the headers, the links to the libraries, the
pkg-config files tvl.pc and tvllib.pc, and the CMake package, found as
tvl or tvllib with the targets tvl::tvl and tvl::tvllib.")

include(CPack)
