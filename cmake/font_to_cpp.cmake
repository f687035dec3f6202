# Turns an 8 x 8 PC console font (PSF1, 256 glyphs, gzip-compressed) into a
# C++ table of glyph rows. Run as: cmake -DFONT=... -DOUT=... -P font_to_cpp.cmake
execute_process(COMMAND gzip -dc "${FONT}" OUTPUT_FILE "${OUT}.psf" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot decompress console font ${FONT}")
endif()
file(READ "${OUT}.psf" hex HEX)
string(LENGTH "${hex}" len)
# PSF1: magic 36 04, mode, charsize 8; then 256 x 8 bytes.
string(SUBSTRING "${hex}" 0 4 magic)
string(SUBSTRING "${hex}" 6 2 charsize)
if(NOT magic STREQUAL "3604" OR NOT charsize STREQUAL "08" OR len LESS 4104)
  message(FATAL_ERROR "${FONT} is not an 8 x 8 PSF1 console font")
endif()
string(SUBSTRING "${hex}" 8 4096 glyphs)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${glyphs}")
file(WRITE "${OUT}" "// Generated at build time from ${FONT}; do not edit.\n"
  "#include <array>\n#include <cstdint>\n"
  "namespace pc {\nextern const std::array<std::array<std::uint8_t, 8>, 256> FONT_8X8;\n"
  "const std::array<std::array<std::uint8_t, 8>, 256> FONT_8X8 = {{\n")
set(i 0)
while(i LESS 256)
  math(EXPR off "${i} * 40")
  string(SUBSTRING "${body}" ${off} 40 row)
  string(REGEX REPLACE ",$" "" row "${row}")
  file(APPEND "${OUT}" "  {{${row}}},\n")
  math(EXPR i "${i} + 1")
endwhile()
file(APPEND "${OUT}" "}};\n}  // namespace pc\n")
file(REMOVE "${OUT}.psf")
