#pragma once
// The parameter bytes of each ESC/P command (9-pin ESC/P and 24-pin
// ESC/P2), so a command that draws nothing is skipped whole. Commands whose
// length depends on their bytes are listed as VARIABLE and read by the
// parser itself; UNKNOWN marks bytes no Epson printer gives a meaning.
#include <array>
#include <cstdint>

namespace printview::escp {

constexpr std::int8_t UNKNOWN = -1;
constexpr std::int8_t VARIABLE = -2;

constexpr std::array<std::int8_t, 128> parameterBytes() {
    std::array<std::int8_t, 128> t{};
    for (auto& v : t) v = UNKNOWN;
    // No parameter: MSB controls, line spacings 1/8, 7/72 and 1/6 inch,
    // italics, character sets, paper-out detection, unidirectional line,
    // reset, bold, double strike, pitches, skip-over-perforation off,
    // super/subscript off, 15 cpi, double-width and condensed (ESC SO/SI).
    for (char c : {'#', '0', '1', '2', '4', '5', '6', '7', '8', '9', '<', '=', '>', '@', 'E', 'F', 'G', 'H', 'M',
                   'O', 'P', 'T', 'g', '\x0E', '\x0F'})
        t[static_cast<unsigned char>(c)] = 0;
    // One byte: inter-character space, master select, user set, n/360 line
    // spacing, underline, vertical tab channel, n/216 (n/180) line spacing,
    // n/72 (n/60) spacing, printable codes, n/216 (n/180) feed, perforation
    // skip, right margin, international set, super/subscript, unidirectional,
    // double width, justification, enlarged, immediate print, reverse feed,
    // typeface, left margin, graphic set, proportional, style, colour, speed,
    // table, double height, quality, sheet feeder.
    for (char c : {' ', '!', '%', '+', '-', '/', '3', 'A', 'I', 'J', 'N', 'Q', 'R', 'S', 'U', 'W', 'a', 'h',
                   'i', 'j', 'k', 'l', 'm', 'p', 'q', 'r', 's', 't', 'w', 'x', '\x19'})
        t[static_cast<unsigned char>(c)] = 1;
    // Two: absolute and relative position, reassign image mode, horizontal
    // motion index, fixed tab increment, horizontal/vertical skip.
    for (char c : {'$', '?', '\\', 'c', 'e', 'f'}) t[static_cast<unsigned char>(c)] = 2;
    // Three: copy ROM to RAM, select font by pitch and point.
    for (char c : {':', 'X'}) t[static_cast<unsigned char>(c)] = 3;
    // Read by the parser: vertical tabs, tab stops, vertical tab channel,
    // page length, user characters, extended commands, bit images, raster
    // graphics.
    for (char c : {'B', 'D', 'b', 'C', '&', '(', '*', 'K', 'L', 'Y', 'Z', '^', '.'})
        t[static_cast<unsigned char>(c)] = VARIABLE;
    return t;
}

constexpr std::array<std::int8_t, 128> PARAMETER_BYTES = parameterBytes();

}  // namespace printview::escp
