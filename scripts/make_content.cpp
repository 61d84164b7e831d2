// Writes the content the program ships beside it, all made here through the kit and the design
// file writer, so that it follows the file formats whenever they change:
//   newblank/Blank cards/   a blank design for every card size of the shipped paper formats
//   Vistrel templates/      finished sample cards, with a "calendars" subfolder
//   textures/Patterns/      texture pictures drawn here
//   styles/Text styles/     text styles (".vsy") with their previews
//   gradients/              gradient presets (".vsg") with their thumbnails
//   noimage.jpg             the browser's placeholder for a design without a picture
//
//   make_content --paper <data2.ADB> --out <folder>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <unistd.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "editors/gradients/GradientPresetFile.h"
#include "editors/gradients/StyleFile.h"
#include "platform/db/Database.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/xml/NativeXml.h"
#include "printing/paper/PaperInfo.h"
#include "printing/paper/PaperTables.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/text/dtpTextShape.h"
#include "shapes/dtpKit.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

constexpr const char* kFont = "DejaVu Sans";

void writeBytes(const fs::path& file, const void* data, size_t size) {
  fs::create_directories(file.parent_path());
  rtl::TSafeFileWriter writer(file.string());
  writer.Stream().WriteBuffer(data, static_cast<int64_t>(size));
  writer.Commit();
}

void saveJpeg(const imaging::TIEBitmap& bitmap, const fs::path& file, int32_t quality = 85) {
  rtl::TMemoryStream s;
  imaging::TIOParams params;
  params.JpegQuality = quality;
  imaging::SaveImageToStream(s, bitmap, imaging::TIOFileType::ioJPEG, params);
  writeBytes(file, s.Memory(), static_cast<size_t>(s.GetSize()));
}

// A picture whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
template <typename F>
imaging::TIEBitmap draw(int32_t width, int32_t height, F colour) {
  imaging::TIEBitmap b(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) b.SetPixelRGB(x, y, colour(x, y));
  return b;
}

uint32_t rgb(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

// Smooth value noise in 0..1, repeating every period pixels, so textures tile.
double noise(double x, double y, int period, uint32_t seed) {
  auto h = [&](int ix, int iy) {
    uint32_t v = static_cast<uint32_t>((ix % period + period) % period) * 73856093u ^
                 static_cast<uint32_t>((iy % period + period) % period) * 19349663u ^ seed * 83492791u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    return (v & 0xFFFF) / 65535.0;
  };
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = h(ix, iy) + (h(ix + 1, iy) - h(ix, iy)) * sx;
  const double b = h(ix, iy + 1) + (h(ix + 1, iy + 1) - h(ix, iy + 1)) * sx;
  return a + (b - a) * sy;
}

double fractal(double x, double y, int period, uint32_t seed) {
  double sum = 0, amp = 0.5;
  for (int o = 0; o < 4; ++o) {
    sum += amp * noise(x, y, period, seed + o);
    x *= 2;
    y *= 2;
    period *= 2;
    amp /= 2;
  }
  return sum / 0.9375;
}

void makeTextures(const fs::path& out) {
  const fs::path folder = out / "textures" / "Patterns";
  constexpr int n = 256;
  const double cell = n / 8.0;
  saveJpeg(draw(n, n, [&](int x, int y) {
             const double v = fractal(x / cell, y / cell, 8, 1);
             return rgb(226 + 24 * v, 216 + 22 * v, 190 + 20 * v);
           }),
           folder / "Handmade paper.jpg");
  saveJpeg(draw(n, n, [&](int x, int y) {
             const double ring = std::sin((x + 40 * fractal(x / cell, y / cell, 8, 2)) / 7.0);
             return rgb(150 + 40 * ring, 100 + 28 * ring, 60 + 16 * ring);
           }),
           folder / "Wood.jpg");
  saveJpeg(draw(n, n, [&](int x, int y) {
             const double v = fractal(x / cell, y / cell, 8, 3);
             const double vein = std::pow(std::abs(std::sin((x + y) / 24.0 + 6 * v)), 0.2);
             return rgb(235 * vein + 10, 235 * vein + 10, 240 * vein + 12);
           }),
           folder / "Marble.jpg");
  saveJpeg(draw(n, n, [&](int x, int y) {
             const bool stripe = ((x + y) / 16) % 2 == 0;
             return stripe ? rgb(40, 70, 120) : rgb(60, 95, 150);
           }),
           folder / "Blue stripes.jpg");
}

void makePlaceholder(const fs::path& out) {
  // A light card with a dashed frame and a crossed-out picture sign.
  saveJpeg(draw(150, 150, [](int x, int y) {
             const bool frame = (x == 10 || x == 139 || y == 10 || y == 139) && ((x + y) / 6) % 2 == 0;
             const int dx = x - 75, dy = y - 75;
             const bool sign = std::abs(std::hypot(dx, dy) - 32) < 2.5 || (std::abs(dx - dy) < 3 && std::abs(dx) < 23);
             if (frame || sign) return rgb(150, 150, 150);
             return rgb(236, 236, 236);
           }),
           out / "noimage.jpg");
}

// --- designs ---

// The paper formats of the shipped seed, read from a copy (opening takes the file for itself and
// may add a table), so each design names a format of its own card size.
class TPaperFormats {
 public:
  explicit TPaperFormats(const std::string& seed) {
    FCopy = fs::temp_directory_path() / ("vistrel_content_" + std::to_string(::getpid()) + ".ADB");
    fs::copy_file(seed, FCopy, fs::copy_options::overwrite_existing);
    FData.Open(FCopy.string());
  }
  ~TPaperFormats() {
    FData.Close();
    std::error_code ec;
    fs::remove(FCopy, ec);
  }
  // The format of that card size, "Standard" first; the current record of "data2" afterwards.
  // Nothing (and no paper information) when the seed has none.
  std::optional<printing::TPaperSelection> Select(float width, float height) {
    std::string vendor, locName, name;
    db::TStatement q(FData.dbase1,
                     "SELECT VENDOR, LOCNAME, NAME FROM data2 WHERE abs(DOCW - ?1) < 0.05 AND abs(DOCH - ?2) < 0.05 "
                     "ORDER BY VENDOR <> 'Standard', VENDOR, LOCNAME, NAME LIMIT 1");
    q.Bind(1, double(width));
    q.Bind(2, double(height));
    if (!q.Step()) return std::nullopt;
    vendor = q.ColumnText(0);
    locName = q.ColumnText(1);
    name = q.ColumnText(2);
    FData.FindLayout(vendor, locName, name);
    if (FData.dbf12->RecordCount() == 0) return std::nullopt;
    FData.dbf12->First();
    return printing::TPaperSelection{false, vendor, locName};
  }
  const db::TTable& Current() const { return *FData.dbf12; }

 private:
  fs::path FCopy;
  printing::Tdatamod FData;
};

TPaperFormats* gPaper = nullptr;

struct TDesign {
  TdtpDocument Doc;
  float Width, Height;
  TDesign(float width, float height) : Width(width), Height(height) {
    Doc.New();
    Doc.SetPageCount(2);
    // The design's own size, not the document's default one: a default page takes the size of
    // whatever document reads it.
    Doc.SetDefaultPageWidth(width);
    Doc.SetDefaultPageHeight(height);
    for (int32_t i = 0; i < 2; ++i) {
      Doc.GetPages(i)->SetIsDefaultPage(false);
      Doc.GetPages(i)->SetPageWidth(width);
      Doc.GetPages(i)->SetPageHeight(height);
    }
    Doc.SetCurrentPageIndex(0);
    Doc.OnSaveAdditionalInfo = [width, height](TdtpDocument*, xml::TXmlNode* node) {
      if (!node || !gPaper) return;
      if (auto selection = gPaper->Select(width, height)) printing::SavePaperInfo(*node, *selection, gPaper->Current());
    };
  }
  template <typename T>
  T* add(float left, float top, float width, float height) {
    auto owned = std::make_unique<T>();
    T* shape = owned.get();
    Doc.ShapeAdd(std::move(owned));
    shape->SetDocBounds(left, top, width, height);
    return shape;
  }
  TdtpRectangleShape* background(vcl::TColor colour) {
    auto* r = add<TdtpRectangleShape>(0, 0, Width, Height);
    r->SetName("tlo");
    r->SetFillColor(colour);
    r->SetUseOutline(false);
    r->SetAllowMove(false);
    return r;
  }
  TdtpTextShape* text(const std::u16string& value, float left, float top, float width, float height, float points,
                      vcl::TColor colour, bool bold = false) {
    auto* t = add<TdtpTextShape>(left, top, width, height);
    t->SetFontName(kFont);
    t->SetFontHeightPts(points);
    t->SetFontColor(colour);
    t->SetBold(bold);
    t->SetText(value);
    return t;
  }
  void save(const fs::path& file) {
    fs::create_directories(file.parent_path());
    app::WriteDesignFile(Doc, file.string());
  }
};

std::u16string u16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

std::string sizeText(double mm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", std::round(mm * 10) / 10);
  return buf;
}

// Every card size of the paper formats, rounded to 0.1 mm, landscape first.
std::set<std::pair<double, double>> cardSizes(const std::string& paperFile) {
  std::set<std::pair<double, double>> sizes;
  db::TDatabase db;
  db.Open(paperFile, db::TOpenMode::omReadOnly);
  db::TStatement q(db, "SELECT DISTINCT DOCW, DOCH FROM data2 WHERE DOCW > 0 AND DOCH > 0");
  while (q.Step()) {
    const double w = std::round(std::stod(q.ColumnText(0)) * 10) / 10;
    const double h = std::round(std::stod(q.ColumnText(1)) * 10) / 10;
    if (w <= 500 && h <= 500) sizes.emplace(w, h);
  }
  return sizes;
}

void makeBlankDesigns(const fs::path& out, const std::string& paperFile) {
  for (const auto& [w, h] : cardSizes(paperFile)) {
    TDesign d(static_cast<float>(w), static_cast<float>(h));
    d.save(out / "newblank" / "Blank cards" / (sizeText(w) + " x " + sizeText(h) + " mm.vsl"));
  }
}

void makeSampleCards(const fs::path& out) {
  const fs::path cards = out / "Vistrel templates" / "Business cards";
  {
    TDesign d(90, 50);
    auto* bg = d.background(0xFFFFFF);
    auto* g = static_cast<TdtpGradientEffect*>(bg->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    g->SetColor1(0xFF1E3A5F);
    g->SetColor2(0xFF3C7DBF);
    d.text(u"Anna Kowalska", 8, 12, 74, 9, 14, 0xFFFFFF, true);
    d.text(u"Graphic designer", 8, 22, 74, 6, 8, 0xE0E0E0);
    d.text(u"anna@example.org  ·  +48 600 000 000", 8, 38, 78, 5, 6, 0xFFFFFF);
    auto* dot = d.add<TdtpEllipseShape>(70, 6, 14, 14);
    dot->SetFillColor(0x30C0F0);
    dot->SetUseOutline(false);
    d.save(cards / "Blue gradient.vsl");
  }
  {
    TDesign d(85, 55);
    d.background(0xF4F1EA);
    auto* bar = d.add<TdtpRectangleShape>(0, 0, 12, 55);
    bar->SetFillColor(0x2F6B3A);
    bar->SetUseOutline(false);
    auto* title = d.text(u"Green Garden", 18, 10, 62, 10, 15, 0x2F6B3A, true);
    auto* shadow = static_cast<TdtpShadowEffect*>(title->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    shadow->SetDeltaX(0.6f);
    shadow->SetDeltaY(0.6f);
    d.text(u"Plants and landscapes", 18, 22, 62, 6, 8, 0x404040);
    d.text(u"12 Linden Street, Springfield", 18, 42, 62, 5, 6, 0x404040);
    auto* leaf = d.add<TdtpStarShape>(68, 30, 12, 12);
    leaf->SetFillColor(0x3FA34D);
    leaf->SetUseOutline(false);
    d.save(cards / "Green garden.vsl");
  }
  {
    TDesign d(50, 90);
    d.background(0x202020);
    auto* ring = d.add<TdtpEllipseShape>(10, 10, 30, 30);
    ring->SetUseFill(false);
    ring->SetOutlineColor(0x00A5FF);
    ring->SetOutlineWidth(1.2f);
    d.text(u"JM", 17, 19, 20, 12, 16, 0x00A5FF, true);
    d.text(u"Jan Malinowski", 5, 52, 40, 6, 8, 0xFFFFFF, true);
    d.text(u"Photographer", 5, 60, 40, 5, 6, 0xC0C0C0);
    d.save(cards / "Dark portrait.vsl");
  }
  {
    // Texts bound to contact fields (name, position, company): the card creator fills them in.
    TDesign d(90, 50);
    d.background(0xE8F0F5);
    // The band runs past the card's edges by the largest bleed, so that it reaches the bleed edge
    // whatever bleed the card is printed with.
    auto* band = d.add<TdtpRectangleShape>(-5, 37, 100, 18);
    band->SetFillColor(0x5F3A1E);
    band->SetUseOutline(false);
    auto bound = [&d](int edit, const char16_t* value, float top, float height, float points, vcl::TColor colour) {
      auto* t = d.add<TdtpPolygonText>(8, top, 74, height);
      t->SetName("sDBEdit" + std::to_string(edit));
      t->SetTag(1);
      t->SetFontName(kFont);
      t->SetFontHeightPts(points);
      t->SetFontColor(colour);
      t->SetText(value);
    };
    bound(6, u"Your name", 8, 9, 14, 0x5F3A1E);
    bound(7, u"Position", 19, 6, 8, 0x404040);
    bound(1, u"Company", 39, 7, 9, 0xFFFFFF);
    d.save(cards / "Contact card.vsl");
  }
  // Calendars: a year on one card, the month texts the calendar insert looks for.
  const fs::path calendars = out / "Vistrel templates" / "calendars";
  for (int year : {2027, 2028}) {
    TDesign d(90, 50);
    d.background(0xFFFFFF);
    auto* y = d.text(u16(std::to_string(year)), 4, 3, 82, 8, 12, 0x203080, true);
    y->SetName("Year");
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int m = 0; m < 12; ++m) {
      auto* box = d.add<TdtpRectangleShape>(4 + (m % 6) * 14, 14 + (m / 6) * 17, 13, 15);
      box->SetFillColor(m % 2 ? 0xF3E9DD : 0xE8F0FA);
      box->SetUseOutline(false);
      auto* t = d.text(u16(kMonths[m]), 4 + (m % 6) * 14, 18 + (m / 6) * 17, 13, 5, 6, 0x303030);
      t->SetName("Month");
    }
    d.save(calendars / ("Year " + std::to_string(year) + ".vsl"));
  }
}

// --- text styles ---

// The shape exported at 100 x 100 over white, as the browser and the galleries show it.
void savePreview(TdtpEffectShape& shape, const fs::path& file) {
  fs::create_directories(file.parent_path());
  const std::unique_ptr<gr32::TBitmap32> picture = shape.ExportToBitmap(100, 100, 1, dtPrinter);
  editors::SavePreviewJpeg(picture.get(), 1, file.string());
}

void saveStyle(const fs::path& folder, const std::string& name, TdtpEffectShape& shape) {
  fs::create_directories(folder);
  editors::WriteStyleFile(editors::StyleTextOf(shape), (folder / (name + ".vsy")).string());
  savePreview(shape, folder / (name + ".jpg"));
}

void makeStyles(const fs::path& out) {
  const fs::path folder = out / "styles" / "Text styles";
  TDesign d(130, 130);
  auto styled = [&](const std::string& name, auto decorate) {
    auto* t = d.add<TdtpPolygonText>(5, 5, 120, 120);
    t->SetFontName(kFont);
    t->SetBold(true);
    t->SetText(u"Aa");
    t->SetFontColor(0x202020);
    decorate(*t);
    saveStyle(folder, name, *t);
  };
  styled("Soft shadow", [](TdtpPolygonText& t) {
    auto* s = static_cast<TdtpShadowEffect*>(t.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    s->SetDeltaX(3);
    s->SetDeltaY(3);
    s->SetBlur(4);
  });
  styled("Sunset gradient", [](TdtpPolygonText& t) {
    auto* g = static_cast<TdtpGradientEffect*>(t.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    g->SetColor1(0xFFFF7A00);
    g->SetColor2(0xFFC0187A);
  });
  styled("Ocean", [](TdtpPolygonText& t) {
    auto* g = static_cast<TdtpGradientEffect*>(t.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    g->SetColor1(0xFF0A4C8C);
    g->SetColor2(0xFF36C2D8);
    auto* s = static_cast<TdtpShadowEffect*>(t.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
    s->SetDeltaX(2);
    s->SetDeltaY(2);
  });
}

// --- gradient presets ---

void makeGradients(const fs::path& out) {
  const fs::path folder = out / "gradients";
  fs::create_directories(folder);
  TDesign d(130, 130);
  auto preset = [&](const std::string& name, auto set) {
    auto* r = d.add<TdtpRectangleShape>(15, 15, 100, 100);
    r->SetUseOutline(false);
    auto* g = static_cast<TdtpGradientEffect*>(r->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
    set(*g);
    g->BuildPalette();
    editors::SaveGradientPreset(*g, (folder / (name + ".vsg")).string());
    savePreview(*r, folder / (name + ".jpg"));
  };
  preset("Gold", [](TdtpGradientEffect& g) {
    g.SetPreset(17);
    g.SetPaletteMethod(pmPreset);
  });
  preset("Spectrum", [](TdtpGradientEffect& g) {
    g.SetPreset(15);
    g.SetPaletteMethod(pmPreset);
    g.SetDirection(1);
  });
  preset("Dusk", [](TdtpGradientEffect& g) {
    g.SetColor1(0xFFFF7A00);
    g.SetColor2(0xFF3A1C71);
    g.SetDirection(3);
  });
  preset("Sea glass", [](TdtpGradientEffect& g) {
    g.GetStops().AddStop(0xFF0A4C8C, 0);
    g.GetStops().AddStop(0xFF36C2D8, 0.45);
    g.GetStops().AddStop(0xFFE8FFF4, 1);
    g.GetStopsAlpha().AddStop(0xFF000000, 0);
    g.GetStopsAlpha().AddStop(0xFF000000, 1);
    g.SetPaletteMethod(pmColorStops);
    g.SetDirection(8);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string paper, out;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--paper") paper = argv[i + 1];
    if (key == "--out") out = argv[i + 1];
  }
  if (paper.empty() || out.empty()) {
    std::fprintf(stderr, "usage: make_content --paper <data2.ADB> --out <folder>\n");
    return 2;
  }
  StartKit();
  try {
    const fs::path root(out);
    TPaperFormats formats(paper);
    gPaper = &formats;
    for (const char* old : {"newblank", "Vistrel templates", "textures", "styles", "gradients"}) fs::remove_all(root / old);
    makePlaceholder(root);
    makeTextures(root);
    makeBlankDesigns(root, paper);
    makeSampleCards(root);
    makeStyles(root);
    makeGradients(root);
    gPaper = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_content: %s\n", e.what());
    return 1;
  }
  return 0;
}
