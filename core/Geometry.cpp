/*
 * Turns designed twips into whole pixels, rounding to the nearest: 22 twips give 1 pixel, 23 give
 * 2.
 */
#include "core/Geometry.h"

#include <cmath>

namespace geometry {

int toPixels(int twips) {
    return int(std::lround(double(twips) / TwipsPerPixel));
}

QSize twipsSize(int width, int height) {
    return {toPixels(width), toPixels(height)};
}

QRect twipsRect(int left, int top, int width, int height) {
    return {QPoint(toPixels(left), toPixels(top)), twipsSize(width, height)};
}

} // namespace geometry
