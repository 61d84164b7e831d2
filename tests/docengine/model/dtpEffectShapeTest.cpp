// test-label: shapes
// The effect framework: the class registry, the pipeline's inputs, the effects' XML, undo of the
// effect list, and groups as effect shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "docengine/model/dtpEffectShape.h"

namespace vistrel {
namespace {

// Paints every pixel in its colour and notes what input it found.
class TdtpShFillEffect : public TdtpEffect {
  // Declares the class reference that the matching VISTREL_EFFECT_CLASS_IMPL line below defines.
  // The registry tests compare the StaticClass() pointer it provides, not a name.
  VISTREL_EFFECT_CLASS();

 public:
  // Public, so a test can set the colour directly; only SetColor leaves an undo record.
  gr32::TColor32 FColor = 0xFF000001;
  // Name of an archive stream the effect uses. Empty means it has none, and then
  // AddArchiveResourceNames reports nothing.
  std::string FStream;
  // What the last Apply found: the first pixel of its input, 0 for none.
  gr32::TColor32 FSawInput = 1;

  // Records the old value before the field changes, since undo writes that text back through
  // SetPropertyByName. The colour travels as a signed decimal: 0xFF00000B is recorded as -16777205
  // and the cast there restores the same bits. Setting the same colour returns early, so it leaves
  // no undo record and no change notice.
  void SetColor(gr32::TColor32 value) {
    if (value == FColor) return;
    RecordPropertyChange("Color", rtl::IntToStr(static_cast<int32_t>(FColor)));
    FColor = value;
    Changed();
  }
  // GetSourceDIB is null when the effect simply works on the running bitmap, so FSawInput becomes
  // 0 then, even though the bitmap already holds pixels. The input is noted before Clear paints
  // over the bitmap.
  void Apply(gr32::TBitmap32& bitmap, const TDeviceContext&) override {
    const gr32::TBitmap32* in = GetSourceDIB();
    FSawInput = in ? in->GetBits()[0] : 0;
    bitmap.Clear(FColor);
  }
  // Undo and redo come in here with the property's name and its recorded text. Names other than
  // "Color" must go on to the base class, or Enabled and Source could no longer be undone.
  void SetPropertyByName(const std::string& name, const std::string& value) override {
    if (rtl::SameText(name, "Color"))
      SetColor(static_cast<gr32::TColor32>(rtl::StrToIntDef(value, 0)));
    else
      TdtpEffect::SetPropertyByName(name, value);
  }
  // Tells the kit which archive streams belong to the effect. EffectToBinaryString packs the
  // streams named here, so an effect that left its stream out would come back from an undone
  // deletion without its picture.
  void AddArchiveResourceNames(std::vector<std::string>& names) override {
    if (!FStream.empty()) names.push_back(FStream);
  }
  // The base writes ClassName, Enabled and Source first; the derived fields follow. Each field
  // written here needs its counterpart in LoadFromXml, because Assign and the undo copy also go
  // through this element.
  void SaveToXml(xml::TXmlNode* node) override {
    TdtpEffect::SaveToXml(node);
    node->WriteInteger("Color", static_cast<int32_t>(FColor));
    node->WriteString("Stream", FStream);
  }
  // A missing "Color" element gives 0, not the 0xFF000001 a newly made effect starts with.
  void LoadFromXml(xml::TXmlNode* node) override {
    TdtpEffect::LoadFromXml(node);
    FColor = static_cast<gr32::TColor32>(node->ReadInteger("Color", 0));
    FStream = node->ReadString("Stream");
  }
};
// No display name is given here, so EffectName() derives it from the class name without "Tdtp" and
// "Effect": "ShFill".
VISTREL_EFFECT_CLASS_IMPL(TdtpShFillEffect, TdtpEffect)

class TdtpShNamedEffect : public TdtpEffect {
  VISTREL_EFFECT_CLASS();
};
// The display name is given explicitly, as one with a slash could not be derived from a C++ class
// name.
VISTREL_EFFECT_CLASS_IMPL_NAMED(TdtpShNamedEffect, TdtpEffect, "Brightness/Contrast")

void registerTestEffects() {
  // May be called by several tests in one process, since a repeated registration is ignored. The
  // order value 90 puts this effect at the end of the published list; the second class has 91 but
  // is unpublished, so it does not displace it.
  RegisterEffectClass(TdtpShFillEffect::StaticClass(), true, "Efekt", 90);
  RegisterEffectClass(TdtpShNamedEffect::StaticClass(), false, "Kolor", 91);
}

// Source -2 means the running bitmap, -1 the bitmap before the first effect, and 0 or more the
// index of another effect. The effect is set up before EffectAdd, while it has no parent. The list
// owns it afterwards; the returned pointer is only borrowed and dies with the effect when it is
// deleted.
TdtpShFillEffect* addFill(TdtpEffectShape& s, gr32::TColor32 color, int32_t source = -2, bool enabled = true) {
  auto e = std::make_unique<TdtpShFillEffect>();
  e->FColor = color;
  e->SetSource(source);
  e->SetEnabled(enabled);
  auto* p = e.get();
  s.EffectAdd(std::move(e));
  return p;
}

// Gives null both for an index out of range and for an effect of another class. Tests look effects
// up again after an undo, because a deleted effect is gone and the restored one is a new object.
TdtpShFillEffect* fillAt(TdtpEffectShape& s, int32_t i) { return dynamic_cast<TdtpShFillEffect*>(s.GetEffects(i)); }

// The starting colour 0xFF0000AA differs from every colour the effects paint, so an effect that
// saw it was given the bitmap from before the first effect.
void run(TdtpEffectShape& s) {
  gr32::TBitmap32 b;
  b.SetSize(4, 3);
  b.Clear(0xFF0000AA);
  TDeviceContext device;
  s.ApplyEffects(b, device, gr32::TPixelRows::All(b));
}

// Returns "-" for a missing stream, which keeps it apart from a stream that exists but is empty.
std::string readStream(TsdStorage& storage, const std::string& name) {
  if (!storage.StreamExists(name)) return "-";
  rtl::TMemoryStream s;
  storage.StreamRead(name, s);
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

// --- registry ------------------------------------------------------------------------------------

TEST(EffectRegistry, LooksUpExactNamesAndListsPublishedInOrder) {
  registerTestEffects();
  registerTestEffects();  // again: ignored
  EXPECT_EQ(EffectClassByName("TdtpShFillEffect"), TdtpShFillEffect::StaticClass());
  // The look-up is case-sensitive and never yields null here: a miss falls back to the plain
  // TdtpEffect, the same class an unknown name gets when XML is read.
  EXPECT_EQ(EffectClassByName("tdtpshfilleffect"), TdtpEffect::StaticClass());
  EXPECT_EQ(EffectClassByName("TdtpNoSuchEffect"), TdtpEffect::StaticClass());
  int count = 0;
  // Two registrations must leave a single entry. The base class has an entry of its own, but
  // unpublished and without a type, which keeps it out of the list below.
  for (const TEffectClassHolder& h : EffectClassHolders()) {
    count += h.FClass == TdtpShFillEffect::StaticClass();
    if (h.FClass == TdtpEffect::StaticClass()) {
      EXPECT_FALSE(h.FIsPublished);
      EXPECT_EQ(h.FEffectType, "");
      EXPECT_EQ(h.FKolejka, 0);
    }
  }
  EXPECT_EQ(count, 1);
  std::vector<std::pair<std::string, TdtpEffectClass>> list{{"stale", nullptr}};
  ListPublishedEffects(list);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().first, "ShFill");
  EXPECT_EQ(list.back().second, TdtpShFillEffect::StaticClass());
  for (const auto& [name, cls] : list) EXPECT_NE(cls, TdtpEffect::StaticClass());
}

// An effect that does not keep to rows is neither asked for some nor handed a bitmap whose
// drawing keeps to a row window: either is reported, and the effect makes every row.
TEST(TdtpEffectShape, AnEffectNotKeepingToRowsMakesEveryRow) {
  // Part of the rows can be asked for in two ways: by a row window on the bitmap, or by the rows
  // argument. Each way is tried alone.
  for (const bool byWindow : {false, true}) {
    TdtpEffectShape s;
    addFill(s, 0xFF000002);
    gr32::TBitmap32 b(3, 4);
    gr32::TPixelRows rows = gr32::TPixelRows::All(b);
    // Optional, so the window is set in one case only and yet lasts to the end of the loop body,
    // where its top row is checked.
    std::optional<gr32::TRowWindowScope> window;
    if (byWindow)
      window.emplace(b, 1, 2);
    else
      rows = {1, 2};
    // Must exist before ApplyEffects runs: it counts the report, so that the test can go on and
    // look at the pixels.
    rtl::TSafeAssertCatcher caught;
    s.ApplyEffects(b, TDeviceContext{}, rows);
    EXPECT_EQ(caught.Count(), 1) << byWindow;
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(b.GetPixel(0, y), 0xFF000002u) << byWindow << " row " << y;
    // Making every row must not lose the caller's window: its top is still 1 after the run, or 0
    // where no window was set.
    EXPECT_EQ(b.GetWindowTop(), byWindow ? 1 : 0);
  }
}

TEST(EffectRegistry, EffectNamesAndTheKitTable) {
  EXPECT_EQ(TdtpEffect().EffectName(), "");
  EXPECT_EQ(TdtpShFillEffect().EffectName(), "ShFill");
  EXPECT_EQ(TdtpShNamedEffect().EffectName(), "Brightness/Contrast");
  // Pins the size of the kit's table and its first and last entries, so an added, removed or moved
  // class shows up here.
  const auto& table = KitEffectClassTable();
  ASSERT_EQ(table.size(), 20u);
  EXPECT_STREQ(table[0].ClassName, "TdtpMaskEffect");
  EXPECT_STREQ(table[0].Category, "Dekor");
  EXPECT_EQ(table[0].Order, 3);
  EXPECT_FALSE(table[0].Published);
  EXPECT_STREQ(table[19].ClassName, "TdtpSharpenEffect");
  EXPECT_EQ(table[19].Order, 14);
  // The table's classes that exist are registered with its values.
  EXPECT_EQ(EffectClassByName("TdtpEffect"), TdtpEffect::StaticClass());
  EXPECT_EQ(ShapeClassByName("TdtpEffectShape"), TdtpEffectShape::StaticClass());
  EXPECT_EQ(ShapeClassByName("TdtpGroupShape"), TdtpGroupShape::StaticClass());
}

// --- list operations -----------------------------------------------------------------------------

TEST(EffectList, OperationsAndBadIndexes) {
  TdtpEffectShape s;
  // A null effect is refused with -1 and leaves the list as it was.
  EXPECT_EQ(s.EffectAdd(nullptr), -1);
  EXPECT_EQ(s.GetEffectCount(), 0);
  TdtpShFillEffect* a = addFill(s, 1);
  EXPECT_EQ(a->GetParent(), &s);
  EXPECT_EQ(a->GetIndex(), 0);
  // Valid insert positions run from 0 to the count. With one effect these are 0 and 1, so 2 and -1
  // are refused.
  EXPECT_FALSE(s.EffectInsert(2, std::make_unique<TdtpShFillEffect>()));  // count + 1: freed
  EXPECT_FALSE(s.EffectInsert(-1, std::make_unique<TdtpShFillEffect>()));
  EXPECT_EQ(s.GetEffectCount(), 1);
  // The last argument is the enabled state. Inserting at 0 moves the fill effect to index 1.
  TdtpEffect* b = s.EffectInsertClass(0, TdtpShNamedEffect::StaticClass(), false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(s.EffectIndexOf(b), 0);
  EXPECT_EQ(s.EffectIndexOf(nullptr), -1);
  // The first match in list order wins, and b stands at 0.
  EXPECT_EQ(s.EffectByClass(TdtpEffect::StaticClass()), b);  // descendants count
  EXPECT_EQ(s.EffectByClass(TdtpShFillEffect::StaticClass()), a);
  EXPECT_FALSE(b->GetEnabled());
  // An index out of range, or an exchange of an effect with itself, changes nothing: b is still
  // first afterwards.
  s.EffectExchange(0, 5);
  s.EffectExchange(1, 1);
  EXPECT_EQ(s.GetEffects(0), b);
  s.EffectExchange(0, 1);
  EXPECT_EQ(s.GetEffects(0), a);
  EXPECT_EQ(s.GetEffects(2), nullptr);
  s.EffectDelete(7);
  // The valid exchange above put b at index 1, and EffectRemove returns the index the effect had.
  EXPECT_EQ(s.EffectRemove(b), 1);
  EXPECT_EQ(s.EffectRemove(b), -1);  // b is gone; its address names nothing
  EXPECT_EQ(s.GetEffectCount(), 1);
}

TEST(EffectList, HasEffectsOnlyWhenOneIsEnabledOrTheShapeIsTurnedOver) {
  TdtpEffectShape s;
  EXPECT_FALSE(s.GetHasEffects());
  TdtpShFillEffect* e = addFill(s, 1, -2, false);
  EXPECT_FALSE(s.GetHasEffects());
  // Turning the shape over has to count as an effect by itself, as the only effect in the list is
  // still disabled.
  s.SetMirrored(true);
  EXPECT_TRUE(s.GetHasEffects());
  s.SetMirrored(false);
  e->SetEnabled(true);
  EXPECT_TRUE(s.GetHasEffects());
}

// --- pipeline ------------------------------------------------------------------------------------

TEST(EffectPipeline, InputsByTheirSource) {
  // The three lists run in parallel, one entry per effect in list order.
  struct Case {
    const char* what;
    std::vector<int32_t> sources;
    std::vector<bool> enabled;
    std::vector<gr32::TColor32> sawInput;  // per effect; 1 = did not run
  };
  // Effect i paints 0xFF000010 + i * 0x10, so the colour seen tells whose result was read. In the
  // disabled case effect 2 reads source 1, which did not run: its copy shows what effect 0 left,
  // 0xFF000010. A source that is the effect itself, a later one or no effect at all gives no
  // input, noted as 0.
  const Case cases[] = {
      {"running bitmap", {-2, -2}, {true, true}, {0, 0}},
      {"result of an earlier effect", {-2, 0}, {true, true}, {0, 0xFF000010}},
      {"the bitmap before the first effect", {-2, -1}, {true, true}, {0, 0xFF0000AA}},
      // A disabled effect still keeps its copy: the bitmap as it stood before it.
      {"a disabled effect's copy", {-2, -2, 1}, {true, false, true}, {0, 1, 0xFF000010}},
      {"itself", {0}, {true}, {0}},
      {"a later effect", {1, -2}, {true, true}, {0, 0}},
      {"no such effect", {9}, {true}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TdtpEffectShape s;
    for (size_t i = 0; i < c.sources.size(); ++i)
      addFill(s, 0xFF000010 + static_cast<gr32::TColor32>(i) * 0x10, c.sources[i], c.enabled[i]);
    run(s);
    for (size_t i = 0; i < c.sources.size(); ++i) {
      EXPECT_EQ(fillAt(s, static_cast<int32_t>(i))->FSawInput, c.sawInput[i]) << "effect " << i;
      // Nothing is kept after the run.
      EXPECT_EQ(s.GetEffects(static_cast<int32_t>(i))->GetResultDIB(), nullptr);
      // The preserve mark is set only for the length of a run. Left on, it would keep bitmaps
      // nobody reads in the next one.
      EXPECT_FALSE(s.GetEffects(static_cast<int32_t>(i))->GetPreserve());
    }
    EXPECT_EQ(s.GetOriginalDIB(), nullptr);
  }
}

TEST(EffectPipeline, RunsInOrderThenMirrors) {
  TdtpEffectShape s;
  addFill(s, 0xFF000001);
  addFill(s, 0xFF000002);
  gr32::TBitmap32 b;
  b.SetSize(2, 1);
  s.SetMirrored(true);
  s.ApplyEffects(b, TDeviceContext{}, gr32::TPixelRows::All(b));
  // The second effect paints over the first, and mirroring a bitmap of one colour leaves its
  // pixels as they are.
  EXPECT_EQ(b.GetBits()[0], 0xFF000002u);
}

// --- XML ------------------------------------------------------------------------------------------

TEST(EffectXml, ReadsUnknownClassesAndDefaults) {
  // Without the registration, TdtpShFillEffect would be read as a plain effect too, and its colour
  // would be lost.
  registerTestEffects();
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Shape><ClassName>TdtpEffectShape</ClassName>"
      "<DocWidth>10</DocWidth>"
      "<Effect Index=\"1\"><ClassName>TdtpNoSuchEffect</ClassName><Enabled>True</Enabled><Source>0</Source></Effect>"
      "<Effect Index=\"2\"><ClassName>TdtpShFillEffect</ClassName><Color>7</Color></Effect>"
      "</Shape>";
  // The Index attributes in the text count from 1, while GetEffects counts from 0. Source is a
  // list index as well: the first effect's 0 names itself and is kept as read.
  xml::TNativeXml doc;
  doc.LoadFromString(text);
  TdtpEffectShape s;
  s.LoadFromXml(doc.GetRoot());
  ASSERT_EQ(s.GetEffectCount(), 2);
  EXPECT_EQ(s.GetEffects(0)->ClassType(), TdtpEffect::StaticClass());
  EXPECT_TRUE(s.GetEffects(0)->GetEnabled());
  EXPECT_EQ(s.GetEffects(0)->GetSource(), 0);
  ASSERT_NE(fillAt(s, 1), nullptr);
  EXPECT_FALSE(fillAt(s, 1)->GetEnabled());  // no "Enabled": disabled
  EXPECT_EQ(fillAt(s, 1)->GetSource(), -2);  // no "Source": the running bitmap
  EXPECT_EQ(fillAt(s, 1)->FColor, 7u);

  // Written back: the unknown class is a plain effect with the base elements only.
  std::unique_ptr<xml::TNativeXml> out = NewXmlDocument("Shape");
  s.SaveToXml(out->GetRoot());
  const auto effects = out->GetRoot()->NodesByName("Effect");
  ASSERT_EQ(effects.size(), 2u);
  EXPECT_EQ(effects[0]->ReadAttributeInteger("Index"), 1);
  EXPECT_EQ(effects[1]->ReadAttributeInteger("Index"), 2);
  EXPECT_EQ(effects[0]->ReadString("ClassName"), "TdtpEffect");
  // Exactly these three elements in this order. A new base element has to be added here as well.
  ASSERT_EQ(effects[0]->NodeCount(), 3);
  EXPECT_EQ(effects[0]->Nodes(0)->GetName(), "ClassName");
  EXPECT_EQ(effects[0]->Nodes(1)->GetName(), "Enabled");
  EXPECT_EQ(effects[0]->Nodes(2)->GetName(), "Source");
  // And read again, the same element.
  TdtpEffectShape again;
  again.LoadFromXml(out->GetRoot());
  std::unique_ptr<xml::TNativeXml> out2 = NewXmlDocument("Shape");
  again.SaveToXml(out2->GetRoot());
  // Comparing the whole text shows that a second round of reading and writing changes nothing.
  EXPECT_EQ(out2->SaveToString(), out->SaveToString());
}

// Assign saves the source effect to XML and loads that into the target. A field that SaveToXml or
// LoadFromXml leaves out is therefore not copied.
TEST(EffectXml, AssignCopiesThroughTheElement) {
  TdtpShFillEffect a, b;
  a.FColor = 42;
  a.SetSource(3);
  a.SetEnabled(false);
  b.Assign(&a);
  EXPECT_EQ(b.FColor, 42u);
  EXPECT_EQ(b.GetSource(), 3);
  EXPECT_FALSE(b.GetEnabled());
  // The lambda returns the error's text, or an empty string if nothing was thrown. The check thus
  // asks for an EdtpError that also carries a message.
  EXPECT_NE(std::string(), [&] {
    try {
      b.Assign(nullptr);
    } catch (const EdtpError& e) {
      return std::string(e.what());
    }
    return std::string();
  }());
}

// --- undo -------------------------------------------------------------------------------------------

struct DocFixture {
  // The document owns the shape; the pointer beside it is borrowed and taken before the move.
  TdtpDocument doc;
  TdtpEffectShape* shape = nullptr;
  DocFixture() {
    // Undoing a deletion makes the effect again from its class name, so the classes must be known
    // to the registry.
    registerTestEffects();
    auto s = std::make_unique<TdtpEffectShape>();
    s->SetDocBounds(10, 10, 20, 20);
    shape = s.get();
    doc.ShapeAdd(std::move(s));
    // Drops the record of adding the shape, so the history holds only what a test does itself.
    doc.UndoClear();
  }
  // Everything done in f becomes one undo step: a single Undo() takes back three additions made in
  // one call.
  void step(const std::function<void()>& f) {
    doc.BeginUndo();
    f();
    doc.EndUndo();
  }
};

TEST(EffectUndo, DeleteUndoRedoWithTemporaryStreams) {
  DocFixture f;
  TsdStorage& archive = f.doc.GetArchive();
  // The stream gets a generated name, which marks it as temporary: it leaves the archive along
  // with its effect, and the undo copy has to carry its bytes.
  const std::string tmp = archive.GetUniqueStreamName(".png");
  {
    rtl::TBorrowedMemoryStream body("picture bytes", 13);
    archive.StreamWrite(tmp, body);
  }
  f.step([&] {
    addFill(*f.shape, 0xFF000001);
    TdtpShFillEffect* e = addFill(*f.shape, 0xFF000002);
    // Set directly on the field, so the step records the additions but no property change.
    e->FStream = tmp;
    addFill(*f.shape, 0xFF000003);
  });
  // Deletes the middle effect, so that undo has to restore the position as well as the contents.
  f.step([&] { f.shape->EffectDelete(1); });
  ASSERT_EQ(f.shape->GetEffectCount(), 2);
  EXPECT_EQ(readStream(archive, tmp), "-");  // the temporary stream goes with the undo copy

  f.doc.Undo();
  ASSERT_EQ(f.shape->GetEffectCount(), 3);
  ASSERT_NE(fillAt(*f.shape, 1), nullptr);
  EXPECT_EQ(fillAt(*f.shape, 1)->FColor, 0xFF000002u);
  EXPECT_EQ(fillAt(*f.shape, 1)->FStream, tmp);
  EXPECT_EQ(fillAt(*f.shape, 1)->GetParent(), f.shape);
  EXPECT_EQ(fillAt(*f.shape, 2)->FColor, 0xFF000003u);
  EXPECT_EQ(readStream(archive, tmp), "picture bytes");

  f.doc.Redo();
  ASSERT_EQ(f.shape->GetEffectCount(), 2);
  EXPECT_EQ(fillAt(*f.shape, 1)->FColor, 0xFF000003u);
  // Undoing a second time shows that the redone deletion made a full undo copy again.
  f.doc.Undo();
  EXPECT_EQ(fillAt(*f.shape, 1)->FColor, 0xFF000002u);
  f.doc.Undo();  // the additions
  EXPECT_EQ(f.shape->GetEffectCount(), 0);
}

// Undo records name an effect by its index, so they fit only if the steps are taken back strictly
// in reverse. The list goes from A, B to A, BB by the colour, to BB, A by the exchange and to A by
// the deletion.
TEST(EffectUndo, UndoAfterAnExchangeTouchesTheRightEffect) {
  DocFixture f;
  f.step([&] {
    addFill(*f.shape, 0xFF00000A);
    addFill(*f.shape, 0xFF00000B);
  });
  f.step([&] { fillAt(*f.shape, 1)->SetColor(0xFF0000BB); });
  f.step([&] { f.shape->EffectExchange(0, 1); });
  f.step([&] { f.shape->EffectDelete(0); });  // the changed one, now first
  ASSERT_EQ(f.shape->GetEffectCount(), 1);

  f.doc.Undo();  // back at index 0
  f.doc.Undo();  // the exchange
  ASSERT_EQ(f.shape->GetEffectCount(), 2);
  EXPECT_EQ(fillAt(*f.shape, 0)->FColor, 0xFF00000Au);
  EXPECT_EQ(fillAt(*f.shape, 1)->FColor, 0xFF0000BBu);
  // The record names index 1. Had the exchange not been taken back first, the old colour would
  // have landed on A.
  f.doc.Undo();  // the colour, on the effect it was made on
  EXPECT_EQ(fillAt(*f.shape, 0)->FColor, 0xFF00000Au);
  EXPECT_EQ(fillAt(*f.shape, 1)->FColor, 0xFF00000Bu);
  // The two redos repeat the colour and then the exchange, which gives BB, A; the deletion stays
  // undone.
  f.doc.Redo();
  f.doc.Redo();
  EXPECT_EQ(fillAt(*f.shape, 0)->FColor, 0xFF0000BBu);
  EXPECT_EQ(fillAt(*f.shape, 1)->FColor, 0xFF00000Au);
}

TEST(EffectUndo, EnabledAndSourceComeBackThroughTheirNames) {
  DocFixture f;
  f.step([&] { addFill(*f.shape, 1); });
  f.step([&] { f.shape->GetEffects(0)->SetEnabled(false); });
  ASSERT_GT(f.doc.GetUndoCount(), 0);
  // A property record's name is the effect's index, a dot and the property; its value is the one
  // from before the change. The shape uses the number to find the effect and passes the rest to
  // SetPropertyByName.
  EXPECT_EQ(f.doc.GetUndos(f.doc.GetUndoCount() - 1)->GetProp(), "0.Enabled");
  EXPECT_EQ(f.doc.GetUndos(f.doc.GetUndoCount() - 1)->GetValue(), "True");
  f.step([&] { f.shape->GetEffects(0)->SetSource(-1); });
  f.doc.Undo();
  EXPECT_EQ(f.shape->GetEffects(0)->GetSource(), -2);
  f.doc.Undo();
  EXPECT_TRUE(f.shape->GetEffects(0)->GetEnabled());
}

TEST(EffectUndo, InsertRecordWithABadIndexIsIgnored) {
  DocFixture f;
  addFill(*f.shape, 1);
  // With one effect, 0 and 1 would be valid. "2" is past the end, "-1" is negative and "x" is no
  // number; each record still counts as handled, so PerformCommand returns true.
  for (const char* index : {"2", "-1", "x"}) {
    auto stream = std::make_unique<rtl::TMemoryStream>();
    WriteSizedString(*stream, "");
    TdtpCommand c(cmdEffectInsert, f.shape->GetSessionRef(), index, "TdtpShFillEffect", std::move(stream));
    EXPECT_TRUE(f.shape->PerformCommand(&c));
    EXPECT_EQ(f.shape->GetEffectCount(), 1);
  }
  // A damaged copy raises the kit's error, the list keeps its effects.
  auto stream = std::make_unique<rtl::TMemoryStream>();
  // The length 4 is needed: built from the bare literal, the string would end at its first zero
  // byte. Index "0" is valid here, so the error comes from reading the copy.
  WriteSizedString(*stream, std::string("\x05\x00\x00\x00", 4));
  TdtpCommand c(cmdEffectInsert, f.shape->GetSessionRef(), "0", "TdtpShFillEffect", std::move(stream));
  EXPECT_THROW(f.shape->PerformCommand(&c), EdtpError);
}

TEST(EffectUndo, BinaryStringCarriesStreamsAndElement) {
  DocFixture f;
  TsdStorage& archive = f.doc.GetArchive();
  {
    rtl::TBorrowedMemoryStream body("abc", 3);
    archive.StreamWrite("Pic1.png", body);
  }
  // The effect must sit in a shape of the document, since that is how it reaches the archive
  // holding its stream.
  TdtpShFillEffect* e = addFill(*f.shape, 5);
  e->FStream = "Pic1.png";
  const std::string bin = EffectToBinaryString(*e);
  const TdtpBinaryString parts = ParseBinaryString(bin);
  ASSERT_EQ(parts.Streams.size(), 1u);
  EXPECT_EQ(parts.Streams[0].first, "Pic1.png");
  EXPECT_EQ(parts.Streams[0].second, "abc");
  xml::TNativeXml x;
  x.LoadFromString(parts.Xml);
  // The binary copy's root is "effect" in lower case, unlike the "Effect" elements in a shape's
  // XML.
  EXPECT_EQ(x.GetRoot()->GetName(), "effect");
  // Without an archive no stream is named.
  TdtpShFillEffect loose;
  // This effect has no parent, so there is no document whose archive could supply the bytes.
  loose.FStream = "Pic1.png";
  EXPECT_TRUE(ParseBinaryString(EffectToBinaryString(loose)).Streams.empty());
  TdtpShFillEffect back;
  EffectFromBinaryString(back, bin);
  EXPECT_EQ(back.FColor, 5u);
  EffectFromBinaryString(back, "");  // nothing
  EXPECT_EQ(back.FColor, 5u);
}

// --- groups ----------------------------------------------------------------------------------------

TEST(GroupShape, GroupAndUngroupKeepEveryPlaceOnThePage) {
  TdtpDocument doc;
  struct Placed {
    float l, t, a;
  };
  // Left, top and angle. The sizes are all 12 by 8; the angles differ so that a mistake in turning
  // cannot cancel out.
  const Placed placed[] = {{10, 20, 0}, {40, 15, 30}, {25, 50, 300}};
  std::vector<TdtpShape*> shapes;
  std::vector<TFloatPoint> corners;
  for (const Placed& p : placed) {
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBoundsAndAngle(p.l, p.t, 12, 8, p.a);
    // Group() takes in the selected shapes. The group shape itself is added without being
    // selected.
    s->SetSelected(true);
    // These pointers stay valid throughout, because grouping and ungrouping hand over the same
    // objects instead of copying them.
    shapes.push_back(s.get());
    doc.ShapeAdd(std::move(s));
  }
  // The point (12, 8) is the corner opposite the shape's own origin, so its place on the page
  // depends on position and angle together.
  auto corner = [](TdtpShape* s, float x, float y) { return s->ShapeToDoc(TFloatPoint{x, y}); };
  for (TdtpShape* s : shapes) corners.push_back(corner(s, 12, 8));
  auto made = std::make_unique<TdtpGroupShape>();
  made->SetDocBounds(70, 60, 5, 5);  // anywhere on the page
  TdtpGroupShape* g = made.get();
  doc.ShapeAdd(std::move(made));
  g->Group();
  ASSERT_EQ(g->GetShapeCount(), 3);
  for (size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(g->GetShapes(static_cast<int32_t>(i)), shapes[i]);
    const TFloatPoint c = corner(shapes[i], 12, 8);
    EXPECT_NEAR(c.X, corners[i].X, 1e-3) << i;
    EXPECT_NEAR(c.Y, corners[i].Y, 1e-3) << i;
  }
  // Turned as a whole, the children go along; ungrouping keeps where they went.
  g->DocRotate(20);
  // The corners are measured again after the turn; ungrouping is held to these places, not to the
  // first ones.
  for (size_t i = 0; i < shapes.size(); ++i) corners[i] = corner(shapes[i], 12, 8);
  g->Ungroup();
  EXPECT_EQ(g->GetShapeCount(), 0);
  for (size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(shapes[i]->GetParent(), doc.GetCurrentPage());
    const TFloatPoint c = corner(shapes[i], 12, 8);
    EXPECT_NEAR(c.X, corners[i].X, 1e-3) << i;
    EXPECT_NEAR(c.Y, corners[i].Y, 1e-3) << i;
    // A child's angle becomes its own plus the group's 20: 30 gives 50 and 300 gives 320. The
    // remainder by 360 lets a full turn more or less pass.
    EXPECT_NEAR(std::fmod(shapes[i]->GetDocAngle(), 360), std::fmod(placed[i].a + 20, 360), 1e-3) << i;
  }
}

}  // namespace
}  // namespace vistrel
