#include "platform/metafile/MetafileText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <numbers>

#include "platform/fonts/Fonts.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::metafile {

namespace {

constexpr uint32_t TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr double kMaxEm = 20000;
constexpr size_t kMaxChars = 65536;

// The characters of the text, surrogate pairs joined.
std::vector<char32_t> charsOf(const std::u16string& text) {
  std::vector<char32_t> chars;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      chars.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      chars.push_back(c);
    }
  }
  return chars;
}

}  // namespace

TTextOutline TextOutline(const TTextRequest& r) {
  TTextOutline result;
  gr32::TArrayOfArrayOfFloatPoint& polys = result.Glyphs;
  if (r.Text.empty() || r.Text.size() > kMaxChars || !(r.EmPixels > 0) || !(r.EmPixels <= kMaxEm)) return result;
  std::shared_ptr<fonts::TFontFace> face;
  try {
    fonts::TFontStyles style = 0;
    if (r.Font && r.Font->Weight >= 600) style |= fonts::fsBold;
    if (r.Font && r.Font->Italic) style |= fonts::fsItalic;
    face = fonts::TFontFace::Find(r.Font ? rtl::Utf16ToUtf8(r.Font->FaceName) : std::string(), style);
  } catch (const EVistrelError&) {
    return result;
  }
  const fonts::TFaceMetrics& m = face->GetMetrics();
  double em = r.EmPixels;
  if (r.CellHeight && m.WinAscent + m.WinDescent > 0) em = em * m.UnitsPerEm / (m.WinAscent + m.WinDescent);
  if (!(em > 0 && em <= kMaxEm)) return result;
  const std::vector<char32_t> chars = charsOf(r.Text);
  std::vector<double> advances(chars.size());
  double total = 0;
  bool given = false;
  for (float a : r.Advances) given = given || a != 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    advances[i] = given && i < r.Advances.size() ? r.Advances[i] : face->GetGlyphMetrics(chars[i], em).IncX;
    total += advances[i];
  }
  // The pen starts at the reference point moved by the alignment: along the baseline for the
  // horizontal part, across it for the vertical one (y up from the baseline).
  double along = 0, up = 0;
  if ((r.Align & TA_CENTER) == TA_CENTER)
    along = -total / 2;
  else if (r.Align & TA_RIGHT)
    along = -total;
  if ((r.Align & TA_BASELINE) == TA_BASELINE)
    up = 0;
  else if (r.Align & TA_BOTTOM)
    up = face->CellDescent(em);
  else
    up = -face->CellAscent(em);
  const double a = r.Angle * std::numbers::pi / 180;
  const double ux = std::cos(a), uy = -std::sin(a);  // along the baseline
  const double vx = -std::sin(a), vy = -std::cos(a);  // up from it
  auto place = [&](double gx, double gy) {
    return gr32::TFloatPoint{static_cast<float>(r.X + gx * ux + gy * vx), static_cast<float>(r.Y + gx * uy + gy * vy)};
  };
  const double ascent = face->CellAscent(em), descent = face->CellDescent(em);
  result.Cell = {place(along, up - descent), place(along + total, up - descent), place(along + total, up + ascent),
                 place(along, up + ascent)};
  // Curves are cut by the em: finer for large letters.
  const int qSteps = static_cast<int>(std::clamp(em / 16, 2.0, 16.0));
  const int cSteps = static_cast<int>(std::clamp(em / 12, 3.0, 24.0));
  double pen = along;
  for (size_t i = 0; i < chars.size(); ++i) {
    const fonts::TGlyphOutline outline = face->GetGlyphOutline(chars[i], em);
    for (const fonts::TOutlineContour& contour : outline) {
      gr32::TArrayOfFloatPoint poly;
      auto pt = [&](const gr32::TFixedPoint& p) { return std::pair<double, double>{p.X / 65536.0, p.Y / 65536.0}; };
      auto add = [&](double x, double y) { poly.push_back(place(pen + x, y + up)); };
      auto [cx, cy] = pt(contour.Start);
      add(cx, cy);
      for (const fonts::TOutlineCurve& curve : contour.Curves) {
        const auto& p = curve.Points;
        if (curve.Kind == fonts::TCurveKind::Line) {
          for (const auto& q : p) {
            std::tie(cx, cy) = pt(q);
            add(cx, cy);
          }
        } else if (curve.Kind == fonts::TCurveKind::QSpline) {
          // All points but the last are controls; on-curve points between two controls are implied.
          for (size_t k = 0; k + 1 < p.size(); ++k) {
            auto [qx, qy] = pt(p[k]);
            auto [ex, ey] = pt(p[k + 1]);
            if (k + 2 < p.size()) {
              ex = (qx + ex) / 2;
              ey = (qy + ey) / 2;
            }
            for (int s = 1; s <= qSteps; ++s) {
              const double t = double(s) / qSteps, w = 1 - t;
              add(w * w * cx + 2 * w * t * qx + t * t * ex, w * w * cy + 2 * w * t * qy + t * t * ey);
            }
            cx = ex;
            cy = ey;
          }
        } else {
          for (size_t k = 0; k + 2 < p.size(); k += 3) {
            auto [ax, ay] = pt(p[k]);
            auto [bx, by] = pt(p[k + 1]);
            auto [ex, ey] = pt(p[k + 2]);
            for (int s = 1; s <= cSteps; ++s) {
              const double t = double(s) / cSteps, w = 1 - t;
              add(w * w * w * cx + 3 * w * w * t * ax + 3 * w * t * t * bx + t * t * t * ex,
                  w * w * w * cy + 3 * w * w * t * ay + 3 * w * t * t * by + t * t * t * ey);
            }
            cx = ex;
            cy = ey;
          }
        }
      }
      polys.push_back(std::move(poly));
    }
    pen += advances[i];
  }
  return result;
}

}  // namespace vistrel::metafile
