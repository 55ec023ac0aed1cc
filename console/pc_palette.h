// The 16 colours of the PC's text palette: the RGB the screen shows for each colour number, and
// the ANSI colour that names the same colour on a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace kelvoran {

struct PcColour {
  std::uint8_t r, g, b;
  std::uint8_t ansi;
};

inline constexpr std::array<PcColour, 16> kPcColours = {{
    {0, 0, 0, 0},       {0, 0, 170, 4},     {0, 170, 0, 2},     {0, 170, 170, 6},
    {170, 0, 0, 1},     {170, 0, 170, 5},   {170, 85, 0, 3},    {170, 170, 170, 7},
    {85, 85, 85, 8},    {85, 85, 255, 12},  {85, 255, 85, 10},  {85, 255, 255, 14},
    {255, 85, 85, 9},   {255, 85, 255, 13}, {255, 255, 85, 11}, {255, 255, 255, 15},
}};

}  // namespace kelvoran
