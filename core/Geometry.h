#pragma once

#include <QRect>
#include <QSize>

// Window geometry is designed in twips; 15 twips are one pixel at 96 dpi. Qt scales
// its device-independent pixels for other screens, so this is the only conversion.
namespace geometry {

inline constexpr int TwipsPerPixel = 15;

int toPixels(int twips);
QSize twipsSize(int width, int height);
QRect twipsRect(int left, int top, int width, int height);

} // namespace geometry
