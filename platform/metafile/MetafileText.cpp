#include "platform/metafile/MetafileText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <numbers>

#include "platform/fonts/Bidi.h"
#include "platform/fonts/Fonts.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::metafile {

namespace {

constexpr uint32_t TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr double kMaxEm = 20000;
constexpr size_t kMaxChars = 65536;

// One drawn character: a code point and the advance it takes.
struct Drawn {
  char32_t Char;
  double Advance;
};

bool isHigh(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLow(char16_t c) { return c >= 0xDC00 && c < 0xE000; }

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
  // A requested width scales the face's average width to it, and every glyph with it.
  const double natural = double(m.AvgCharWidth) * em / m.UnitsPerEm;
  double hscale = r.WidthPixels > 0 && natural > 0 ? r.WidthPixels / natural : 1.0;
  if (!(hscale > 0.001 && hscale < 1000)) hscale = 1;
  bool given = false;
  for (float a : r.Advances) given = given || a != 0;
  // The units in the order drawn, each with the logical units it stands for (a ligature stands for
  // two, so it takes both advances).
  std::u16string units = r.Text;
  std::vector<size_t> source;
  if (r.GlyphIndexes) {
    source.resize(units.size());
    for (size_t i = 0; i < units.size(); ++i) source[i] = i;
  } else {
    units = fonts::LayoutForDisplay(r.Text, &source);
  }
  std::vector<size_t> starts = source;
  std::sort(starts.begin(), starts.end());
  auto givenAdvance = [&](size_t from) {
    const auto next = std::upper_bound(starts.begin(), starts.end(), from);
    const size_t to = next == starts.end() ? r.Text.size() : *next;
    double sum = 0;
    for (size_t k = from; k < to && k < r.Advances.size(); ++k) sum += r.Advances[k];
    return sum;
  };
  std::vector<Drawn> chars;
  chars.reserve(units.size());
  double total = 0;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    double advance = given ? givenAdvance(source[i]) : 0;
    // A surrogate pair in either order (display order may have turned it) is one character.
    if (!r.GlyphIndexes && i + 1 < units.size() && ((isHigh(units[i]) && isLow(units[i + 1])) ||
                                                    (isLow(units[i]) && isHigh(units[i + 1])))) {
      const char16_t hi = isHigh(units[i]) ? units[i] : units[i + 1], lo = isHigh(units[i]) ? units[i + 1] : units[i];
      c = 0x10000 + ((char32_t(hi) - 0xD800) << 10) + (lo - 0xDC00);
      if (given) advance += givenAdvance(source[i + 1]);
      ++i;
    }
    if (!given) advance = face->GetGlyphMetrics(c, em).IncX * hscale;
    chars.push_back(Drawn{c, advance});
    total += advance;
  }
  result.Advance = total;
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
    const fonts::TGlyphOutline outline = face->GetGlyphOutline(chars[i].Char, em);
    for (const fonts::TOutlineContour& contour : outline) {
      gr32::TArrayOfFloatPoint poly;
      auto pt = [&](const gr32::TFixedPoint& p) { return std::pair<double, double>{p.X / 65536.0, p.Y / 65536.0}; };
      auto add = [&](double x, double y) { poly.push_back(place(pen + x * hscale, y + up)); };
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
    pen += chars[i].Advance;
  }
  // Bars from the face's own metrics, at least a pixel thick, across the whole advance.
  auto bar = [&](double top, double thickness) {
    const double t = std::max(thickness, 1.0);
    result.Bars.push_back({place(along, up + top), place(along + total, up + top), place(along + total, up + top - t),
                           place(along, up + top - t)});
  };
  const double unit = em / m.UnitsPerEm;
  if (r.Font && r.Font->Underline)
    bar((m.UnderlinePosition + m.UnderlineThickness / 2.0) * unit, m.UnderlineThickness * unit);
  if (r.Font && r.Font->StrikeOut) bar(m.StrikeoutPosition * unit, m.StrikeoutSize * unit);
  return result;
}

}  // namespace vistrel::metafile
