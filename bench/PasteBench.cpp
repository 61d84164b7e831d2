// Pasting one shape that carries many picture streams into a document: the streams go into the
// archive in one batch, so the time grows with their number, not with its square.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {
namespace {

// A shape naming its picture streams in its element, as a shape with many pictures does.
class TBenchPicturesShape : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  std::vector<std::string> FStreams;
  void AddArchiveResourceNames(std::vector<std::string>& names) override {
    names.insert(names.end(), FStreams.begin(), FStreams.end());
    TdtpShape::AddArchiveResourceNames(names);
  }
  void SaveToXml(xml::TXmlNode* node) override {
    TdtpShape::SaveToXml(node);
    xml::TXmlNode* pictures = node->NodeNew("Pictures");
    for (const std::string& name : FStreams) pictures->NodeNew("Picture")->SetValue(name);
  }
  void LoadFromXml(xml::TXmlNode* node) override {
    TdtpShape::LoadFromXml(node);
    FStreams.clear();
    if (xml::TXmlNode* pictures = node->NodeByName("Pictures"))
      for (int32_t i = 0; i < pictures->NodeCount(); ++i) FStreams.push_back(pictures->Nodes(i)->GetValue());
  }
};
VISTREL_SHAPE_CLASS_IMPL(TBenchPicturesShape, TdtpShape)

// The "Selection" text of one shape with that many 512-byte picture streams.
std::string SelectionWithPictures(int streams) {
  // Here, not from a static initialiser: after the kit's classes, which main registers first.
  static const bool registered = (RegisterShapeClass(TBenchPicturesShape::StaticClass()), true);
  (void)registered;
  TdtpDocument source;
  auto shape = std::make_unique<TBenchPicturesShape>();
  std::vector<uint8_t> body(512);
  for (int k = 0; k < streams; ++k) {
    for (size_t b = 0; b < body.size(); ++b) body[b] = static_cast<uint8_t>(k * 31 + b);
    const std::string name = rtl::Format("Picture%05d.png", k);
    rtl::TBorrowedMemoryStream s(body.data(), static_cast<int64_t>(body.size()));
    source.GetArchive().StreamWrite(name, s);
    shape->FStreams.push_back(name);
  }
  TdtpShape* added = shape.get();
  source.ShapeAdd(std::move(shape));
  added->SetSelected(true);
  return source.SelectionToXmlString();
}

void BM_PasteShapeWithPictureStreams(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  const std::string text = SelectionWithPictures(streams);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<TdtpDocument>();
    state.ResumeTiming();
    if (doc->SelectionFromXmlString(text) != 1) state.SkipWithError("nothing pasted");
    state.PauseTiming();
    if (doc->GetArchive().GetStreamCount() != streams) state.SkipWithError("streams missing");
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * streams);
}
BENCHMARK(BM_PasteShapeWithPictureStreams)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vistrel
