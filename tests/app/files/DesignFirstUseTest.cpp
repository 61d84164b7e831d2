// test-label: firstuse
// A saved design is a storage file in the working layout: its header, then the thumbnail and the
// page bodies from byte 18 (after the empty index a new file starts with), and the index last.
// Read here from the bytes alone. Saving what was opened gives the same bytes again. Opening turns
// plain pictures into crop pictures on every page, with nothing to undo afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "tests/app/files/DesignFixture.h"

namespace vistrel::test {
namespace {

int64_t int64At(const std::vector<uint8_t>& b, size_t at) {
  int64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | b.at(at + static_cast<size_t>(k));
  return v;
}
int32_t int32At(const std::vector<uint8_t>& b, size_t at) { return static_cast<int32_t>(int64At(b, at) & 0xFFFFFFFF); }

struct TEntry {
  std::string Name;
  int64_t Start, Size;
};

using DesignLayout = TDesignFixture;

TEST_F(DesignLayout, SavedInTheWorkingLayoutAndAgainByteForByte) {
  const std::string file = dir.file("card.vsl");
  files.SaveDocument(file);
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  ASSERT_GE(bytes.size(), 18u);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "STOR");
  EXPECT_EQ(bytes[4], 1);
  const int64_t indexAt = int64At(bytes, 6);
  // The compact layout would put its index at 81, bodies after it.
  EXPECT_NE(indexAt, 81);
  ASSERT_GT(indexAt, 18);
  ASSERT_LE(indexAt + 4, static_cast<int64_t>(bytes.size()));
  // The index a new file starts with: no entries.
  EXPECT_EQ(int32At(bytes, 14), 0);
  const int32_t count = int32At(bytes, static_cast<size_t>(indexAt));
  ASSERT_EQ(count, 2);
  std::vector<TEntry> entries;
  size_t p = static_cast<size_t>(indexAt) + 4;
  for (int32_t i = 0; i < count; ++i) {
    TEntry e;
    e.Start = int64At(bytes, p);
    e.Size = int64At(bytes, p + 8);
    const int32_t n = int32At(bytes, p + 16);
    ASSERT_LE(p + 20 + static_cast<size_t>(n), bytes.size());
    e.Name.assign(bytes.begin() + static_cast<ptrdiff_t>(p + 20), bytes.begin() + static_cast<ptrdiff_t>(p + 20 + n));
    p += 20 + static_cast<size_t>(n);
    entries.push_back(e);
  }
  EXPECT_EQ(p, bytes.size());
  ASSERT_EQ(entries[0].Name, "thumb");
  ASSERT_EQ(entries[1].Name, "page");
  EXPECT_EQ(entries[0].Start, 18);
  EXPECT_EQ(entries[1].Start, 18 + entries[0].Size);
  EXPECT_EQ(indexAt, entries[1].Start + entries[1].Size);
  EXPECT_EQ(bytes[static_cast<size_t>(entries[0].Start)], 0xFF);  // a JPEG
  EXPECT_EQ(bytes[static_cast<size_t>(entries[1].Start)], 0x78);  // a zlib stream

  // Opening adapts a design once (its thumbnail settings); from then on, opened and saved again
  // it gives the same bytes.
  ASSERT_EQ(files.LoadDocument(file), app::TDesignForm::dfDesign);
  const std::string second = dir.file("second.vsl"), third = dir.file("third.vsl");
  files.SaveDocument(second);
  ASSERT_EQ(files.LoadDocument(second), app::TDesignForm::dfDesign);
  files.SaveDocument(third);
  EXPECT_EQ(ReadFileBytes(third), ReadFileBytes(second));
}

TEST_F(DesignLayout, APlainPictureOnTheBackPageIsConvertedAndNothingIsLeftToUndo) {
  gr32::TBitmap32 picture;
  picture.SetSize(40, 30);
  picture.Clear(0xFF3366CC);
  for (int32_t page : {0, 1}) {
    auto plain = std::make_unique<TdtpBitmapShape>();
    TdtpBitmapShape* p = plain.get();
    doc.GetPages(page)->ShapeAdd(std::move(plain));
    p->SetName("picture");
    p->SetStorage(rsArchive);
    p->GetImage()->SetBitmap(&picture);
    p->SetDocBounds(5, 5, 20, 15);
  }
  app::WriteDesignFile(doc, dir.file("outside.vsl"));

  files.LoadDocument(dir.file("outside.vsl"));
  EXPECT_EQ(doc.GetUndoCount(), 0);
  EXPECT_EQ(doc.GetCurrentPageIndex(), 0);
  // Undo right after opening brings nothing back.
  doc.Undo();
  for (int32_t page : {0, 1}) {
    TdtpShape* converted = named(page, "picture");
    ASSERT_NE(converted, nullptr) << page;
    EXPECT_EQ(converted->ClassName(), "TdtpCropBitmap") << page;
  }
  EXPECT_EQ(doc.GetPages(1)->GetShapeCount(), 1);
  EXPECT_FALSE(doc.GetModified());

  // Saved, the back page holds the crop picture: read without any conversion, it is one.
  files.SaveDocument(dir.file("saved.vsl"));
  TdtpDocument plainRead;
  ASSERT_EQ(app::ReadDesignFile(plainRead, dir.file("saved.vsl")), app::TDesignForm::dfDesign);
  TdtpPage* page = plainRead.GetPages(1);
  page->LoadPageAsNeeded();
  ASSERT_EQ(page->GetShapeCount(), 1);
  EXPECT_EQ(page->GetShapes(0)->ClassName(), "TdtpCropBitmap");
}

// The fonts a design file embeds, by name, with the use counts "Fonts.dat" holds (read from the
// bytes: "FNT", version, count, then per font its name, style, ascent, descent and count).
std::map<std::string, int32_t> embeddedFontCounts(const std::string& file) {
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  TsdStorage outer;
  rtl::TBorrowedMemoryStream source(bytes.data(), static_cast<int64_t>(bytes.size()));
  outer.LoadCopyFromStream(source);
  rtl::TMemoryStream packed, archiveBytes;
  outer.StreamRead("page", packed);
  app::InflateDesignStream(static_cast<const uint8_t*>(packed.Memory()), static_cast<size_t>(packed.GetSize()),
                           archiveBytes);
  TsdStorage archive;
  archiveBytes.SetPosition(0);
  archive.LoadCopyFromStream(archiveBytes);
  rtl::TMemoryStream fonts;
  archive.StreamRead("Fonts.dat", fonts);
  const auto* b = static_cast<const uint8_t*>(fonts.Memory());
  std::vector<uint8_t> f(b, b + fonts.GetSize());
  EXPECT_EQ(std::string(f.begin(), f.begin() + 3), "FNT");
  std::map<std::string, int32_t> counts;
  const int32_t n = int32At(f, 5);
  size_t p = 9;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t len = int32At(f, p);
    const std::string name(f.begin() + static_cast<ptrdiff_t>(p + 4), f.begin() + static_cast<ptrdiff_t>(p + 4 + len));
    p += 4 + static_cast<size_t>(len) + 1 + 8;
    counts[name] += int32At(f, p);
    p += 4;
    const int32_t glyphs = int32At(f, p);
    p += 4;
    for (int32_t g = 0; g < glyphs; ++g) {
      p += 2 + 24;
      const bool outline = f.at(p++) != 0;
      if (!outline) continue;
      const int32_t contours = int32At(f, p);
      p += 4;
      for (int32_t c = 0; c < contours; ++c) p += 4 + 8 * static_cast<size_t>(int32At(f, p));
    }
  }
  return counts;
}

TEST_F(DesignLayout, FontUseCountsAreTheUsesTheDesignHas) {
  auto add = [&](int32_t page, const std::string& font, const std::string& name) {
    auto text = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* t = text.get();
    doc.GetPages(page)->ShapeAdd(std::move(text));
    t->SetName(name);
    t->SetFontName(font);
    t->SetText(u"Ab");
    t->SetDocBounds(5, 5, 30, 10);
  };
  add(0, "DejaVu Sans", "one");
  add(0, "DejaVu Serif", "front");
  add(1, "DejaVu Sans Mono", "back");
  const std::string first = dir.file("fonts.vsl");
  files.SaveDocument(first);
  std::map<std::string, int32_t> counts = embeddedFontCounts(first);
  EXPECT_EQ(counts["DejaVu Sans"], 1);
  EXPECT_EQ(counts["DejaVu Serif"], 1);
  EXPECT_EQ(counts["DejaVu Sans Mono"], 1);

  // Reopened and saved again: still one use each, the back page not even looked at.
  ASSERT_EQ(files.LoadDocument(first), app::TDesignForm::dfDesign);
  const std::string second = dir.file("again.vsl");
  files.SaveDocument(second);
  counts = embeddedFontCounts(second);
  EXPECT_EQ(counts["DejaVu Sans"], 1);
  EXPECT_EQ(counts["DejaVu Serif"], 1);
  EXPECT_EQ(counts["DejaVu Sans Mono"], 1);

  // A font whose only use is deleted on a loaded page is dropped; one used on a page not loaded
  // is kept.
  ASSERT_EQ(files.LoadDocument(second), app::TDesignForm::dfDesign);
  TdtpPage* front = doc.GetPages(0);
  for (int32_t i = front->GetShapeCount(); i-- > 0;)
    if (front->GetShapes(i)->GetName() == "front") front->ShapeDelete(i);
  const std::string third = dir.file("third.vsl");
  files.SaveDocument(third);
  counts = embeddedFontCounts(third);
  EXPECT_EQ(counts.count("DejaVu Serif"), 0u);
  EXPECT_EQ(counts["DejaVu Sans"], 1);
  EXPECT_EQ(counts.count("DejaVu Sans Mono"), 1u);
}

}  // namespace
}  // namespace vistrel::test
