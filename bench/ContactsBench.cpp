// 100,000 generated contacts with Polish and German names: typing "Kowal" letter by letter (the
// search and the move to the first match, then the refresh of a design with 14 bound texts)
// beside a plain SQLite LIKE query of the same rows and a Qt item model's prefix filter
// (QSortFilterProxyModel over QStandardItemModel); stepping through all of them with the design
// and a logo refreshed at each step beside the record reads alone; and a rebuild of the layer
// rows of 100 shapes with and without the picture cache.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/contacts/ContactRecords.h"
#include "app/contacts/DataModule.h"
#include "app/window/LayerRows.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpGraphics.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpPolygonText.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

constexpr int kContacts = 100000;
// "K" and "Ko" match five of the twelve surnames in kLast, the longer prefixes four, so even the
// last keystroke leaves about a third of the rows.
const char* const kTyped[] = {"K", "Ko", "Kow", "Kowa", "Kowal"};

// The constructor of TBench indexes these two arrays with the literal counts 8 and 12, so a change
// in their length must be made there too.
const char* const kFirst[] = {"Łukasz", "Jürgen", "Zofia", "Małgorzata", "Günther", "Paweł", "Jörg", "Ewa"};
const char* const kLast[] = {"Kowalski", "Kowalczyk", "Müller", "Nowak", "Schröder", "Wiśniewski", "Kowal",
                             "Weiß", "Zieliński", "Koch", "Kowalewska", "Bäcker"};

// The state shared by the contact benchmarks. Cursor is built on Data, so Data must stay declared
// before it. Names keeps a copy of the generated names for the Qt model, which does not read the
// database.
struct TBench {
  std::string Folder;
  app::TDataModule Data;
  std::vector<std::string> Names;
  TdtpDocument Document;
  app::TContactCursor Cursor{Data};
  app::TContactBinder Binder;
  std::string Logo;

  TBench() {
    Folder = rtl::GetTempFolder() + "vistrel-contacts-bench";
    // Clears what an interrupted run may have left, so its rows cannot add to the 100,000.
    fs::remove_all(Folder);
    Data.OpenContacts(Folder);
    {
      // One transaction for all the inserts; without it SQLite would commit each row by itself,
      // which is far slower. The inner block ends the statement and then the transaction before
      // the dataset is refreshed.
      db::TTransaction t(Data.datadane1);
      db::TStatement insert(Data.datadane1,
                            "INSERT INTO data (COMPANY, CITY, STREET, TELEC, NAME, POSI, EMAILO, INFO3) VALUES "
                            "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      for (int i = 0; i < kContacts; ++i) {
        // For i = 13 this gives "Kowalczyk Jürgen 13". Surname and first name repeat after 96
        // rows, but the number keeps each name unique.
        const std::string name = std::string(kLast[i % 12]) + " " + kFirst[(i / 12) % 8] + " " + std::to_string(i);
        Names.push_back(name);
        insert.Bind(1, std::string_view("Firma " + std::to_string(i % 97) + " Sp. z o.o."));
        insert.Bind(2, std::string_view(i % 2 ? "Łódź" : "München"));
        insert.Bind(3, std::string_view("ul. Długa " + std::to_string(i)));
        insert.Bind(4, std::string_view("+48 600 " + std::to_string(100000 + i)));
        insert.Bind(5, std::string_view(name));
        insert.Bind(6, std::string_view("Kierownik"));
        insert.Bind(7, std::string_view("osoba" + std::to_string(i) + "@example.pl"));
        insert.Bind(8, std::string_view(logo()));
        insert.Run();
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        insert.Reset();
      }
      t.Commit();
    }
    // The rows went in through a statement of their own rather than through dbf1, so dbf1 is
    // refreshed once they are committed.
    Data.dbf1->Refresh();
    Document.New();
    Document.DisableUndo();
    for (int n = 1; n <= 14; ++n) {
      auto text = std::make_unique<TdtpPolygonText>();
      // The texts are 3 high and 3 apart, from top 5 for n = 1 to top 44 for n = 14, so they stack
      // without overlapping.
      text->SetDocBounds(5, 2 + n * 3.0f, 40, 3);
      text->SetName(app::ContactEditName(n));
      text->SetTag(1);
      Document.ShapeAdd(std::move(text));
    }
  }
  ~TBench() {
    // The data is closed first because its files lie in the folder removed next.
    Data.Close();
    fs::remove_all(Folder);
  }
  // Writes the picture on the first call and returns the same path afterwards, so all rows name
  // one file. The constructor calls it for each row, after the folder has been opened.
  const std::string& logo() {
    if (Logo.empty()) {
      Logo = Folder + "/logo.png";
      gr32::TBitmap32 bitmap;
      bitmap.SetSize(400, 200);
      bitmap.Clear(0xFF2060A0);
      rtl::TFileStream out(Logo, rtl::fmCreate);
      SaveBitmap32PngOrJpeg(bitmap, out);
    }
    return Logo;
  }
  void addLogoShape() {
    // Google Benchmark may call a benchmark function several times, so a second call must not add
    // a second logo. The shape stays in the shared document: a typing benchmark run after this one
    // would refresh it as well.
    if (Document.ShapeByName("sDBEdit15")) return;
    auto picture = std::make_unique<TdtpBitmapShape>();
    picture->SetDocBounds(60, 5, 25, 12);
    picture->SetName("sDBEdit15");
    picture->SetTag(1);
    Document.ShapeAdd(std::move(picture));
  }
  // Fills the design from the record the cursor stands on, so the search or step has to come
  // first.
  app::TBoundRefresh refresh() {
    return Binder.Refresh(Document, [this](int32_t n) { return Cursor.FieldText(n); }, 2);
  }
};

// Built by the first benchmark that asks, before its timed loop. The cursor's search and position
// carry over to the next benchmark, which is why the users of the cursor clear the search.
TBench& Bench() {
  static TBench bench;
  return bench;
}

// Qt keeps referring to argc and argv for as long as the application object lives, so they are
// static too.
QGuiApplication& Gui() {
  static int argc = 1;
  static char name[] = "ContactsBench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

// Ours: each keystroke searches, moves to the first match and refreshes the 14 bound texts.
void BM_TypeKowal_Ours(benchmark::State& state) {
  TBench& b = Bench();
  for (auto _ : state) {
    for (const char* typed : kTyped) {
      b.Cursor.Search(typed, true);
      b.refresh();
      benchmark::DoNotOptimize(b.Cursor.RecordCount());
    }
    // Clearing the search is timed as well and readies the cursor for the next pass, but no
    // refresh follows it.
    b.Cursor.Search("", true);
  }
  // Rate and invert together give seconds per search: five typed prefixes and the clearing make 6,
  // so a pass of 60 ms shows 0.010 s.
  state.counters["per_keystroke"] = benchmark::Counter(static_cast<double>(state.iterations()) * 6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TypeKowal_Ours)->Unit(benchmark::kMillisecond);

// The same keystrokes without the design: the search and the move alone.
void BM_TypeKowal_SearchOnly(benchmark::State& state) {
  TBench& b = Bench();
  for (auto _ : state) {
    for (const char* typed : kTyped) {
      b.Cursor.Search(typed, true);
      benchmark::DoNotOptimize(b.Cursor.FieldText(6));
    }
    b.Cursor.Search("", true);
  }
}
BENCHMARK(BM_TypeKowal_SearchOnly)->Unit(benchmark::kMillisecond);

// Anchor: the engine's own LIKE (ASCII folding) over the same rows, every matched row read.
void BM_TypeKowal_SqliteLike(benchmark::State& state) {
  TBench& b = Bench();
  // The wildcard is joined on in SQL, so "Kow" becomes "Kow%". With these names "K" and "Ko" each
  // return 41,667 rows and the other three 33,334.
  db::TStatement st(b.Data.datadane1, "SELECT rowid, * FROM data WHERE NAME LIKE ?1 || '%' ORDER BY rowid");
  for (auto _ : state) {
    for (const char* typed : kTyped) {
      // The statement is reused, and it must be reset before the next prefix can be bound.
      st.Reset();
      st.Bind(1, std::string_view(typed));
      int64_t rows = 0;
      while (st.Step()) {
        for (int c = 0; c < st.ColumnCount(); ++c) benchmark::DoNotOptimize(st.Column(c));
        ++rows;
      }
      benchmark::DoNotOptimize(rows);
    }
  }
}
BENCHMARK(BM_TypeKowal_SqliteLike)->Unit(benchmark::kMillisecond);

// Anchor: Qt's item model filtering the names by prefix, case-insensitively.
void BM_TypeKowal_QtProxyModel(benchmark::State& state) {
  TBench& b = Bench();
  Gui();
  QStandardItemModel model(static_cast<int>(b.Names.size()), 1);
  for (size_t i = 0; i < b.Names.size(); ++i)
    model.setItem(static_cast<int>(i), 0, new QStandardItem(QString::fromStdString(b.Names[i])));
  // The proxy does not own its source model; declared after it, it is destroyed first.
  QSortFilterProxyModel proxy;
  proxy.setSourceModel(&model);
  proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
  for (auto _ : state) {
    for (const char* typed : kTyped) {
      // The typed text is escaped so that it matches literally, and the anchor makes it a prefix
      // test. The expression carries the case option itself, as it replaces the previous one
      // whole.
      proxy.setFilterRegularExpression(QRegularExpression(
          "^" + QRegularExpression::escape(QString::fromUtf8(typed)), QRegularExpression::CaseInsensitiveOption));
      benchmark::DoNotOptimize(proxy.rowCount());
      benchmark::DoNotOptimize(proxy.index(0, 0).data());
    }
    // An empty pattern accepts every row, so each pass starts from the unfiltered model.
    proxy.setFilterRegularExpression(QRegularExpression());
  }
}
BENCHMARK(BM_TypeKowal_QtProxyModel)->Unit(benchmark::kMillisecond);

// Every record in turn, the design with 14 texts and the logo refreshed at each.
void BM_StepAll_WithDesign(benchmark::State& state) {
  TBench& b = Bench();
  b.addLogoShape();
  // The stepping loop counts to kContacts, so the cursor must range over all rows and not over an
  // earlier search's matches.
  b.Cursor.Search("", true);
  for (auto _ : state) {
    b.Cursor.First();
    for (int i = 0; i < kContacts; ++i) {
      b.refresh();
      b.Cursor.Next();
    }
  }
  // Seconds per record: a pass of 10 s over the 100,000 contacts shows 0.0001 s.
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * kContacts,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StepAll_WithDesign)->Unit(benchmark::kMillisecond);

// The record reads alone: each step's 15 field texts.
void BM_StepAll_RecordsOnly(benchmark::State& state) {
  // The reported time covers a whole pass; divide it by 100,000 to set it beside per_step above.
  TBench& b = Bench();
  b.Cursor.Search("", true);
  for (auto _ : state) {
    b.Cursor.First();
    for (int i = 0; i < kContacts; ++i) {
      for (int n = 1; n <= 15; ++n) benchmark::DoNotOptimize(b.Cursor.FieldText(n));
      b.Cursor.Next();
    }
  }
}
BENCHMARK(BM_StepAll_RecordsOnly)->Unit(benchmark::kMillisecond);

// A document of 34 ellipses, 33 rectangles and 33 stars with a layer list bound to it. Binding is
// constructed with List, so List has to be declared first.
struct TLayersBench {
  TdtpDocument Document;
  app::TLayerList List;
  app::TLayersBinding Binding{List, {}};
  TLayersBench() {
    Document.New();
    Document.DisableUndo();
    for (int i = 0; i < 100; ++i) {
      std::unique_ptr<TdtpShape> shape;
      if (i % 3 == 0) shape = std::make_unique<TdtpEllipseShape>();
      else if (i % 3 == 1) shape = std::make_unique<TdtpRectangleShape>();
      else shape = std::make_unique<TdtpStarShape>();
      // A ten by ten grid in which neighbours overlap. The integer division picks the row before
      // the cast: i = 37 lands at 56, 15.
      shape->SetDocBounds(static_cast<float>(i % 10) * 8, static_cast<float>(i / 10) * 5, 20, 12);
      Document.ShapeAdd(std::move(shape));
    }
    Binding.SetDocument(&Document);
  }
};

void BM_LayersRebuild100_Cached(benchmark::State& state) {
  static TLayersBench b;
  // One untimed rebuild fills the picture cache, so the first timed pass already finds it warm.
  b.Binding.Rebuild();
  for (auto _ : state) b.Binding.Rebuild();
}
BENCHMARK(BM_LayersRebuild100_Cached)->Unit(benchmark::kMillisecond);

void BM_LayersRebuild100_Uncached(benchmark::State& state) {
  // Has a fixture of its own, so emptying its cache leaves the cached benchmark's pictures alone.
  // The clearing is inside the timed loop.
  static TLayersBench b;
  for (auto _ : state) {
    b.Binding.Icons().Clear();
    b.Binding.Rebuild();
  }
}
BENCHMARK(BM_LayersRebuild100_Uncached)->Unit(benchmark::kMillisecond);

}  // namespace
