#pragma once

#include <cmath>

namespace brightloom {

// Window geometry is kept in twips; the screen has 15 of them to a pixel.
inline constexpr double kTwipsPerPixel = 15.0;

inline int twips_to_pixels(double twips) {
  return static_cast<int>(std::nearbyint(twips / kTwipsPerPixel));
}

inline double pixels_to_twips(double pixels) {
  return pixels * kTwipsPerPixel;
}

}  // namespace brightloom
