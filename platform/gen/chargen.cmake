# The character generator (8 x 16 single-byte and 16 x 16 JIS glyphs) is made
# at build time from unifont's Japanese glyph file; nothing is read from font
# files at run time.
set(UNIFONT_JP_HEX /usr/share/unifont/unifont_jp.hex CACHE FILEPATH
    "unifont's Japanese glyphs (Debian package unifont)")
if(NOT EXISTS ${UNIFONT_JP_HEX})
  message(FATAL_ERROR "${UNIFONT_JP_HEX} not found: install the Debian package unifont")
endif()

pc98_generator(chargen_gen ${CMAKE_CURRENT_SOURCE_DIR}/chargen/chargen_gen.cpp)
if(TORVANE_GENERATORS)
  return()
endif()

# The glyphs and the JIS -> Unicode table belong to the character generator
# (the run-time library takes only the table: its standard output shows
# Shift-JIS as UTF-8 on a terminal). One custom target makes both files.
set(chargen_data ${CMAKE_CURRENT_BINARY_DIR}/chargen_data.cpp)
set(chargen_unicode ${CMAKE_CURRENT_BINARY_DIR}/chargen_unicode.cpp)
add_custom_command(
  OUTPUT ${chargen_data} ${chargen_unicode}
  COMMAND ${chargen_gen_command} ${UNIFONT_JP_HEX} ${chargen_data} ${chargen_unicode}
  DEPENDS ${chargen_gen_depends} ${UNIFONT_JP_HEX}
  COMMENT "Making the character generator from ${UNIFONT_JP_HEX}"
  VERBATIM)
add_custom_target(chargen_tables DEPENDS ${chargen_data} ${chargen_unicode})
target_sources(pc98_chargen PRIVATE ${chargen_data} ${chargen_unicode})
add_dependencies(pc98_chargen chargen_tables)
