# The graphics layer's fonts: the 8 x 8 bitmap font (console-setup-linux) and
# four Hershey fonts (hershey-fonts-data), converted at build time into data
# compiled into pc98_graphics. Nothing is read from font files at run time.
set(TORVANE_HERSHEY_DIR /usr/share/hershey-fonts CACHE PATH "Folder of the Hershey .jhf fonts")
set(TORVANE_BITMAP_FONT /usr/share/consolefonts/Lat15-VGA8.psf.gz CACHE FILEPATH "8 x 8 PSF1 console font (gzip)")

# Triplex, small, sans-serif and gothic, in the graphics layer's order.
set(gfx_stroke_fonts
  ${TORVANE_HERSHEY_DIR}/rowmant.jhf
  ${TORVANE_HERSHEY_DIR}/rowmans.jhf
  ${TORVANE_HERSHEY_DIR}/futural.jhf
  ${TORVANE_HERSHEY_DIR}/gothiceng.jhf)
foreach(f ${TORVANE_BITMAP_FONT} ${gfx_stroke_fonts})
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "Font file ${f} is missing: install hershey-fonts-data and console-setup-linux (./setup.sh)")
  endif()
endforeach()

pc98_generator(fontgen ${CMAKE_CURRENT_SOURCE_DIR}/fontgen/fontgen.cpp ZLIB::ZLIB)
if(TORVANE_GENERATORS)
  return()
endif()

set(gfx_fonts_cpp ${CMAKE_CURRENT_BINARY_DIR}/graphics_fonts_data.cpp)
add_custom_command(OUTPUT ${gfx_fonts_cpp}
  COMMAND ${fontgen_command} ${gfx_fonts_cpp} ${TORVANE_BITMAP_FONT} ${gfx_stroke_fonts}
  DEPENDS ${fontgen_depends} ${TORVANE_BITMAP_FONT} ${gfx_stroke_fonts}
  COMMENT "Converting the graphics fonts")
target_sources(pc98_graphics PRIVATE ${gfx_fonts_cpp})
