// Writing and reading a page-sized kit document (many value elements and an embedded picture), and
// the BMP form of a thumbnail-sized bitmap. pugixml's own parse of the same text is the anchor.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <random>

#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/imaging/BmpCodec.h"
#include "platform/rtl/Streams.h"
#include "platform/xml/NativeXml.h"

namespace {

using namespace vistrel;

// The fixed seed and the standard's exact definition of mt19937 give each caller the same values,
// so the save, load and pugixml figures are about the same document.
std::unique_ptr<xml::TNativeXml> pageDocument() {
  auto doc = NewXmlDocument("Page");
  std::mt19937 rng(1);
  for (int s = 0; s < 2000; ++s) {
    xml::TXmlNode* shape = doc->GetRoot()->NodeNew("Shape");
    shape->WriteAttributeInteger("Index", s + 1);
    shape->WriteString("ClassName", "TdtpRectangleShape");
    // The generator yields 32 bits, so the positions run from 0 to about 4294.97 with up to six
    // decimals.
    shape->WriteFloat("DocLeft", rng() / 1e6);
    shape->WriteFloat("DocTop", rng() / 1e6);
    shape->WriteBool("Visible", true);
    shape->WriteHex("MasterAlpha", 255, 2);
    // The ampersand and the less-than sign must be escaped in XML, so saving and parsing both meet
    // that path.
    shape->WriteString("Name", "a & b < c");
  }
  std::vector<uint8_t> picture(4 << 20);
  for (auto& b : picture) b = uint8_t(rng());
  doc->GetRoot()->NodeNew("Data")->BufferWrite(picture.data(), picture.size());
  return doc;
}

void BM_XmlSave(benchmark::State& state) {
  auto doc = pageDocument();
  // Kept outside the loop for the throughput below; the document does not change, so the last
  // length holds for each pass.
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = doc->SaveToString();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_XmlSave)->Unit(benchmark::kMillisecond);

void BM_XmlLoad(benchmark::State& state) {
  const std::string text = pageDocument()->SaveToString();
  xml::TNativeXml doc;
  for (auto _ : state) {
    doc.LoadFromString(text);
    benchmark::DoNotOptimize(doc.GetRoot());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond);

void BM_PugixmlParseOnly(benchmark::State& state) {
  const std::string text = pageDocument()->SaveToString();
  for (auto _ : state) {
    pugi::xml_document doc;
    // load_buffer parses a private copy and leaves the text intact for the next pass. The document
    // is local to the loop, so freeing its tree is timed too.
    doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * text.size()));
}
BENCHMARK(BM_PugixmlParseOnly)->Unit(benchmark::kMillisecond);

void BM_BmpReadWrite(benchmark::State& state) {
  imaging::BmpImage image;
  image.width = 1024;
  image.height = 768;
  image.bgra.assign(size_t(1024) * 768 * 4, 0x5A);
  for (auto _ : state) {
    rtl::TMemoryStream s;
    imaging::writeBmp(s, image, 24);
    // Writing leaves the position at the end, so without this the reader would start after the
    // picture.
    s.SetPosition(0);
    imaging::BmpImage back = imaging::readBmp(s);
    benchmark::DoNotOptimize(back.bgra.data());
  }
  // Counts the four-byte pixels in memory, 1024 x 768 x 4 = 3,145,728 bytes, once for each write
  // and read together.
  state.SetBytesProcessed(int64_t(state.iterations() * image.bgra.size()));
}
BENCHMARK(BM_BmpReadWrite)->Unit(benchmark::kMillisecond);

}  // namespace
