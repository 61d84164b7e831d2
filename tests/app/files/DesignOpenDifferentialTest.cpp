// test-label: filing
// Opening a design read in place against opening it as before (tests/support/ReferenceDesignRead.h):
// random designs in the three forms, whole and damaged, opened one after another into one document
// with or without one reused inflating room, must give the same document or the same message.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/ReferenceDesignRead.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes that deflate well, hardly, or not at all.
Bytes body(test::TXorShift& rnd, size_t size) {
  Bytes out(size);
  const uint32_t kind = rnd.below(3);
  for (size_t i = 0; i < size; ++i)
    out[i] = kind == 0 ? uint8_t(i / 97) : kind == 1 ? uint8_t(rnd() & 7) : uint8_t(rnd());
  return out;
}

struct TForms {
  Bytes Design, BareZlib, BareArchive;
};

TForms randomDesign(test::TXorShift& rnd, const test::TempDir& dir) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 800, 600);
  doc.New();
  const int32_t pages = 1 + int32_t(rnd.below(3));
  doc.SetPageCount(pages);
  for (int32_t p = 0; p < pages; ++p) {
    doc.GetPages(p)->SetPageWidth(float(40 + rnd.below(60)));
    doc.GetPages(p)->SetPageHeight(float(30 + rnd.below(40)));
    for (uint32_t k = rnd.below(6); k > 0; --k) {
      auto box = std::make_unique<TdtpRectangleShape>();
      box->SetName("box" + std::to_string(k));
      box->SetDocBounds(float(rnd.below(30)), float(rnd.below(20)), float(1 + rnd.below(20)), float(1 + rnd.below(20)));
      box->SetFillColor(rnd() & 0xFFFFFF);
      doc.GetPages(p)->ShapeAdd(std::move(box));
    }
  }
  doc.SetCurrentPageIndex(0);
  for (uint32_t k = rnd.below(4); k > 0; --k) {
    const Bytes picture = body(rnd, 1 + rnd.below(40000));
    rtl::TBorrowedMemoryStream s(picture.data(), int64_t(picture.size()));
    doc.GetArchive().StreamWrite("picture" + std::to_string(k) + ".jpg", s);
  }
  TForms forms;
  const std::string file = dir.file("design.vsl");
  WriteDesignFile(doc, file);
  forms.Design = test::ReadFileBytes(file);
  rtl::TMemoryStream archive, packed;
  doc.SaveToStream(archive);
  forms.BareArchive = archive.Bytes();
  DeflateDesignStream(archive.Memory(), size_t(archive.GetSize()), packed);
  forms.BareZlib = packed.Bytes();
  return forms;
}

// The damage a file meets: cut short, bytes changed in its head (container index, zlib header)
// or anywhere, garbage after its end.
Bytes damage(test::TXorShift& rnd, Bytes bytes) {
  switch (rnd.below(4)) {
    case 0:
      bytes.resize(rnd.below(uint32_t(bytes.size())));
      break;
    case 1:
      for (uint32_t k = 1 + rnd.below(3); k > 0; --k)
        bytes[rnd.below(uint32_t(std::min<size_t>(bytes.size(), 160)))] ^= uint8_t(1 + rnd.below(255));
      break;
    case 2:
      bytes[rnd.below(uint32_t(bytes.size()))] ^= uint8_t(1 + rnd.below(255));
      break;
    default:
      for (uint32_t k = 1 + rnd.below(100); k > 0; --k) bytes.push_back(uint8_t(rnd()));
      break;
  }
  return bytes;
}

// What an opened document holds: every archive stream and the archive it saves again.
struct TOpened {
  std::string Error;
  bool UndoOn = false;
  int32_t Undos = 0;
  TDesignForm Form{};
  int32_t Pages = 0;
  std::vector<int32_t> Shapes;
  std::map<std::string, Bytes> Streams;
  Bytes Saved;
  bool operator==(const TOpened&) const = default;
};

template <class Read>
TOpened open(TdtpDocument& doc, const Read& read) {
  TOpened o;
  try {
    o.Form = read();
  } catch (const EDesignFileError& e) {
    o.Error = e.what();
  }
  o.UndoOn = doc.GetUndoEnabled();
  o.Undos = doc.GetUndoCount();
  if (!o.Error.empty()) return o;
  o.Pages = doc.GetPageCount();
  for (int32_t p = 0; p < o.Pages; ++p) o.Shapes.push_back(doc.GetPages(p)->GetShapeCount());
  TsdStorage& archive = doc.GetArchive();
  for (int32_t i = 0; i < archive.GetStreamCount(); ++i) {
    rtl::TMemoryStream s;
    archive.StreamRead(archive.GetStreamNames(i), s);
    o.Streams[archive.GetStreamNames(i)] = s.Bytes();
  }
  rtl::TMemoryStream saved;
  doc.SaveToStream(saved);
  o.Saved = saved.Bytes();
  return o;
}

TEST(DesignOpenDifferential, InPlaceOpensWhatTheCopyingReaderOpened) {
  test::TempDir dir;
  test::TXorShift rnd{20261216};
  TdtpDocument ours, theirs;
  for (TdtpDocument* doc : {&ours, &theirs}) {
    doc->SetBounds(0, 0, 800, 600);
    doc->SetUndoEnabled(true);
  }
  rtl::TMemoryStream room;
  int opened = 0, refused = 0;
  for (int design = 0; design < 12; ++design) {
    const TForms forms = randomDesign(rnd, dir);
    for (const Bytes* whole : {&forms.Design, &forms.BareZlib, &forms.BareArchive}) {
      for (int variant = 0; variant < 6; ++variant) {
        const Bytes bytes = variant == 0 ? *whole : damage(rnd, *whole);
        // A small memory cache sends the archive to the document's own file, from the start or
        // as it outgrows the cache.
        const int32_t caches[] = {64, 4096, TsdStorage::kDefaultMemoryCache};
        ours.GetArchive().SetMemoryCache(caches[rnd.below(3)]);
        rtl::TMemoryStream* reused = rnd.below(4) ? &room : nullptr;
        const TOpened expected =
            open(theirs, [&] { return reference::designReadBytes(theirs, bytes.data(), bytes.size(), "d.vsl"); });
        const TOpened got =
            open(ours, [&] { return ReadDesignBytes(ours, bytes.data(), bytes.size(), "d.vsl", reused); });
        const std::string what = "design " + std::to_string(design) + " variant " + std::to_string(variant);
        EXPECT_EQ(got.Error, expected.Error) << what;
        EXPECT_TRUE(got == expected) << what;
        (expected.Error.empty() ? opened : refused)++;
      }
    }
  }
  // Both outcomes were met often enough to mean something.
  EXPECT_GT(opened, 40);
  EXPECT_GT(refused, 40);
}

// Inflated into a memory stream (in place) or into any other stream (through a piece): the same
// bytes, the same failures, and an append that starts where the stream ends.
TEST(DesignOpenDifferential, InflatingInPlaceMatchesInflatingThroughAPiece) {
  test::TempDir dir;
  test::TXorShift rnd{7};
  struct TOtherStream : rtl::TStream {
    rtl::TMemoryStream Inner;
    int64_t Read(void* b, int64_t n) override { return Inner.Read(b, n); }
    int64_t Write(const void* b, int64_t n) override { return Inner.Write(b, n); }
    int64_t Seek(int64_t o, rtl::TSeekOrigin w) override { return Inner.Seek(o, w); }
    void SetSize(int64_t n) override { Inner.SetSize(n); }
  };
  auto inflateInto = [](const Bytes& packed, rtl::TStream& target) {
    try {
      InflateDesignStream(packed.data(), packed.size(), target);
    } catch (const EDesignFileError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  for (int k = 0; k < 24; ++k) {
    const TForms forms = randomDesign(rnd, dir);
    const Bytes packed = k % 3 == 0 ? forms.BareZlib : damage(rnd, forms.BareZlib);
    const Bytes prefix = body(rnd, rnd.below(3) * 1000);
    rtl::TMemoryStream inPlace;
    TOtherStream throughPiece;
    inPlace.WriteBuffer(prefix.data(), int64_t(prefix.size()));
    throughPiece.WriteBuffer(prefix.data(), int64_t(prefix.size()));
    const std::string error = inflateInto(packed, inPlace);
    EXPECT_EQ(error, inflateInto(packed, throughPiece)) << k;
    if (!error.empty()) continue;
    EXPECT_EQ(inPlace.Bytes(), throughPiece.Inner.Bytes()) << k;
    EXPECT_EQ(inPlace.GetPosition(), inPlace.GetSize()) << k;
    Bytes expected = prefix;
    expected.insert(expected.end(), forms.BareArchive.begin(), forms.BareArchive.end());
    EXPECT_EQ(inPlace.Bytes(), expected) << k;
  }
}

}  // namespace
}  // namespace vistrel::app
