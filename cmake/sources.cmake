# cmake/sources.cmake: the source list of each library, named once. The
# native build compiles them into its targets, the fuzz build again with
# its instrumentation, the embedding library (libtvl/) the engine's and the
# host layer's once more as position-independent code with hidden symbols,
# and the WebAssembly build (web/) all of them into one module.
set(tvl_top ${CMAKE_CURRENT_LIST_DIR}/..)
# libtvllib: streams, inflate, CRC-32, UTF-8
set(TVLLIB_SOURCES zipio.cpp zipio_member.cpp inflate.cpp inflate_fast.cpp inflate_tables.cpp
  crc.cpp utf8.cpp)
# the engine
set(TVL_ENGINE_SOURCES TVLlib.cpp TVLlib_files.cpp TVLlib_font.cpp TVLlib_glyphs.cpp
  TVLlib_fontcache.cpp TVLlib_smush.cpp TVLlib_line.cpp TVLlib_control.cpp TVLlib_input.cpp
  TVLlib_usage.cpp TVLlib_session.cpp)
# the host layer under tvl and libtvl
set(TVL_HOST_SOURCES host/settings.cpp host/input.cpp host/fontdir.cpp host/openfailure.cpp
  host/charset.cpp host/fontpalette.cpp host/fontlist.cpp)
# colour, HTML and SVG
set(TVL_FORMAT_SOURCES format/format.cpp format/format_color.cpp format/palette.cpp
  format/trim.cpp)
# the C API, without the engine and the layers it takes in
set(TVL_LIBTVL_SOURCES libtvl/libtvl.cpp libtvl/fromoptions.cpp)
foreach(list TVLLIB_SOURCES TVL_ENGINE_SOURCES TVL_HOST_SOURCES TVL_FORMAT_SOURCES
        TVL_LIBTVL_SOURCES)
  list(TRANSFORM ${list} PREPEND ${tvl_top}/)
endforeach()
