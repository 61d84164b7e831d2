// Anti-aliased fill and stroke of poly-polygons onto a TBitmap32.
//
// Coordinates are pixels of the bitmap (float, or 16.16 fixed point for the X forms); pixel (x, y)
// covers the square from (x, y) to (x + 1, y + 1). Drawing is clipped to the bitmap's ClipRect and
// blended by its combine mode, each pixel weighted by its coverage and the colour's alpha. Points
// that are not finite are skipped. Every call fires the bitmap's OnChange.
#pragma once

#include "platform/gr32/GR32.h"

namespace vistrel::gr32 {

enum class TJoinStyle { jsMiter, jsBevel, jsRound };
using enum TJoinStyle;
enum class TEndStyle { esButt, esSquare, esRound };
using enum TEndStyle;

// Fills all contours together as one shape by the fill rule; contours are closed implicitly.
void PolyPolygonFS(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color,
                   TPolyFillMode fillMode = pfAlternate);
void PolygonFS(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color,
               TPolyFillMode fillMode = pfAlternate);
void PolyPolygonXS(TBitmap32& bitmap, const TArrayOfArrayOfFixedPoint& points, TColor32 color,
                   TPolyFillMode fillMode = pfAlternate);

// The fill of PolyPolygonXS in opaque white on a transparent bitmap in cmMerge, as alpha into a
// byte map: every pixel the fill covers gets that alpha, the others keep their value. Clipped to
// the map; fires nothing.
void PolyPolygonMergedCoverageXS(TByteMap& map, const TArrayOfArrayOfFixedPoint& points,
                                 TPolyFillMode fillMode = pfAlternate);

// Strokes every contour with a pen of strokeWidth pixels centred on it; closed contours join their
// last point to the first. Overlapping parts of the stroke are painted once. A mitre longer than
// miterLimit x half the width becomes a bevel. strokeWidth <= 0 draws nothing.
void PolyPolylineFS(TBitmap32& bitmap, const TArrayOfArrayOfFloatPoint& points, TColor32 color, bool closed,
                    float strokeWidth, TJoinStyle joinStyle = jsMiter, TEndStyle endStyle = esButt,
                    float miterLimit = 4.0f);
void PolylineFS(TBitmap32& bitmap, const TArrayOfFloatPoint& points, TColor32 color, bool closed,
                float strokeWidth, TJoinStyle joinStyle = jsMiter, TEndStyle endStyle = esButt,
                float miterLimit = 4.0f);
void PolyPolylineXS(TBitmap32& bitmap, const TArrayOfArrayOfFixedPoint& points, TColor32 color, bool closed,
                    float strokeWidth, TJoinStyle joinStyle = jsMiter, TEndStyle endStyle = esButt,
                    float miterLimit = 4.0f);

}  // namespace vistrel::gr32
