// Saving a 25-page document after one page changed, incremental (only that page's stream and the
// index are rewritten) against a full rewrite of every page; and recording 100,000 changes of one
// property that merge into a single undo command.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "platform/rtl/Streams.h"

namespace {

using namespace vistrel;

// Counts the bytes the archive layer hands to the container.
class CountingDocument : public TdtpDocument {
 public:
  int64_t bytes = 0;

 protected:
  // Counts the size before passing the stream on, so the total covers every stream handed over,
  // the index as well as the pages.
  void WriteArchiveStream(const std::string& name, rtl::TStream& stream) override {
    bytes += stream.GetSize();
    TdtpDocument::WriteArchiveStream(name, stream);
  }
};

// Builds 25 pages of 40 shapes, 1000 in all, and leaves the document saved once and marked
// unmodified, so that a later save starts from a known state.
void buildDocument(CountingDocument& doc) {
  TdtpDocument::TDisableUndoGuard noUndo(doc);
  doc.SetPageCount(25);
  for (int32_t p = 0; p < 25; ++p)
    for (int32_t i = 0; i < 40; ++i) {
      auto s = std::make_unique<TdtpShape>();
      s->SetDocBounds(static_cast<float>(i), static_cast<float>(p), 10, 5);
      doc.GetPages(p)->ShapeAdd(std::move(s));
    }
  rtl::TMemoryStream first;
  doc.SaveToStream(first);
  doc.SetModified(false);
}

void saveAfterOneChange(benchmark::State& state, bool incremental) {
  CountingDocument doc;
  buildDocument(doc);
  TdtpShape* shape = doc.GetPages(12)->GetShapes(0);
  float left = 0;
  // The save inside buildDocument has already been counted, so the total restarts here.
  doc.bytes = 0;
  for (auto _ : state) {
    // The value grows on each pass (1, 2, 3...), starting from a shape placed at 0, so the setter
    // gets a real change to save.
    shape->SetDocLeft(left += 1);
    // Marking the pages is part of the timed work of the full variant.
    if (!incremental)
      for (int32_t p = 0; p < doc.GetPageCount(); ++p) doc.GetPages(p)->SetModified(true);
    rtl::TMemoryStream out;
    doc.SaveToStream(out);
    // Without this, the marks of one pass would carry over into the next save.
    doc.SetModified(false);
    benchmark::DoNotOptimize(out.GetSize());
  }
  // The average per save, since bytes adds up over all iterations.
  state.counters["bytes_written"] =
      benchmark::Counter(static_cast<double>(doc.bytes) / static_cast<double>(state.iterations()));
}

void BM_Save25PagesIncremental(benchmark::State& state) { saveAfterOneChange(state, true); }
void BM_Save25PagesFull(benchmark::State& state) { saveAfterOneChange(state, false); }

void BM_MergedUndoChanges(benchmark::State& state) {
  for (auto _ : state) {
    TdtpDocument doc;
    TdtpPage* page = doc.GetCurrentPage();
    TdtpShape* shape = page->GetShapes(page->ShapeAdd(std::make_unique<TdtpShape>()));
    // Drops what adding the shape recorded, so that the count read below comes from the moves
    // alone.
    doc.UndoClear();
    for (int i = 1; i <= 100000; ++i) {
      // Repeated before each setter call, because the request covers the next change and not the
      // whole loop.
      shape->NextUndoNoRepeatedPropertyChange();
      shape->SetDocLeft(static_cast<float>(i));
    }
    benchmark::DoNotOptimize(doc.GetUndoCount());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

BENCHMARK(BM_Save25PagesIncremental)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save25PagesFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergedUndoChanges)->Unit(benchmark::kMillisecond);

}  // namespace
