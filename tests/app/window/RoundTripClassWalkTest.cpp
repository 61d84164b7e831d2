// test-label: roundtrip
// Every registered shape class and every registered effect class, each number it files set
// through its setter to values at and beyond the bounds its reader holds, saved through the main
// window's Save and opened again: every page writes what it wrote before, or the setter refused the
// value with a message and the shape kept what it had.
#include "app/window/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/model/dtpPage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpFrameEffect.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/app/window/BoxWatch.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Values at and around every bound our readers hold (sizes, offsets, blurs, factors, resolutions,
// places, angles, alpha), fractions, and the ends of the integers. One page of the walk per value.
const char* const kProbes[] = {"-2147483647", "-1000001", "-100001", "-100000", "-3601", "-1001", "-1000", "-501",
                               "-500",        "-201",     "-200",    "-101",    "-100",  "-51",   "-50",   "-11",
                               "-10",         "-5",       "-4",      "-1",      "-0.5",  "0",     "0.5",   "1",
                               "2",           "3",        "4",       "5",       "10",    "11",    "50",    "51",
                               "100",         "101",      "200",     "201",     "255",   "256",   "500",   "501",
                               "1000",        "1001",     "3600",    "3601",    "100000", "100001", "2147483647"};

std::string xmlOf(const std::function<void(xml::TXmlNode*)>& save) {
  xml::TNativeXml doc("Node");
  save(doc.GetRoot());
  return doc.SaveToString();
}

// The elements of a written shape or effect whose text is a plain number: its published numbers,
// those of a part it files in an element of its own named "Part.Name" as undo replay names them.
std::vector<std::string> numberNames(const std::function<void(xml::TXmlNode*)>& save) {
  xml::TNativeXml doc("Node");
  save(doc.GetRoot());
  std::vector<std::string> names;
  const auto add = [&names](const xml::TXmlNode& node, const std::string& prefix) {
    for (int32_t i = 0; i < node.NodeCount(); ++i) {
      const xml::TXmlNode* child = node.Nodes(i);
      const std::string name = prefix + child->GetName();
      if (child->NodeCount() == 0 && rtl::TryStrToFloat(child->GetValue()) &&
          std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(name);
    }
  };
  add(*doc.GetRoot(), "");
  for (int32_t i = 0; i < doc.GetRoot()->NodeCount(); ++i) {
    const xml::TXmlNode* part = doc.GetRoot()->Nodes(i);
    // Children and effects are walked as classes of their own.
    if (part->NodeCount() > 0 && part->GetName() != "Shape" && part->GetName() != "Effect")
      add(*part, part->GetName() + ".");
  }
  return names;
}

// A whole number, for the setters that take one; none for a fraction.
std::optional<int32_t> whole(const std::string& v) { return rtl::TryStrToInt(v); }

// Published numbers whose setter undo replay does not name, set through the setter itself; false
// when name is none of them.
bool setDirectly(TdtpShape& s, const std::string& name, const std::string& v) {
  if (name == "CacheDPM") {
    s.SetCacheDPM(TextToSingle(v));
  } else if (name == "Tag") {
    if (const auto n = whole(v)) s.SetTag(*n);
  } else if (auto* polygon = dynamic_cast<TdtpPolygonShape*>(&s); polygon && name == "StippleSize") {
    polygon->SetStippleSize(TextToSingle(v));
  } else if (auto* line = dynamic_cast<TdtpLineShape*>(&s); line && name == "LineWidth") {
    line->SetLineWidth(TextToSingle(v));
  } else {
    return false;
  }
  return true;
}

bool setDirectly(TdtpEffect& e, const std::string& name, const std::string& v) {
  const float f = TextToSingle(v);
  if (auto* bc = dynamic_cast<TdtpBrightContrEffect*>(&e); bc && name == "Brightness") {
    bc->SetBrightness(f);
  } else if (bc && name == "Contrast") {
    bc->SetContrast(f);
  } else if (auto* hsl = dynamic_cast<TdtpHSLAdjustEffect*>(&e); hsl && name == "Hue") {
    hsl->SetHue(f);
  } else if (hsl && name == "Saturation") {
    hsl->SetSaturation(f);
  } else if (hsl && name == "Lightness") {
    hsl->SetLightness(f);
  } else if (auto* sepia = dynamic_cast<TdtpSepiaEffect*>(&e); sepia && name == "Depth") {
    if (const auto n = whole(v)) sepia->SetDepth(*n);
  } else if (auto* frame = dynamic_cast<TdtpFrameEffect*>(&e); frame && name == "FillAlpha") {
    if (const auto n = whole(v)) frame->SetFillAlpha(static_cast<uint32_t>(*n));
  } else if (auto* gradient = dynamic_cast<TdtpGradientEffect*>(&e); gradient && name == "PaletteMethod") {
    if (const auto n = whole(v)) gradient->SetPaletteMethod(static_cast<TdtpPaletteMethodType>(*n));
  } else if (auto* replacing = dynamic_cast<TdtpReplacementEffect*>(&e); replacing && name == "Replace") {
    if (const auto n = whole(v)) replacing->SetReplace(*n);
  } else {
    return false;
  }
  return true;
}

// The element at path ("Part.Name") under node; nil when missing.
xml::TXmlNode* nodeAt(xml::TXmlNode& node, const std::string& path) {
  xml::TXmlNode* at = &node;
  for (size_t from = 0; at;) {
    const size_t dot = path.find('.', from);
    at = at->NodeByName(path.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return at;
}

// One object of the walk: a shape, or an effect on a rectangle of its own.
struct TWalked {
  std::string Class;
  std::function<void(xml::TXmlNode*)> Save;
  std::function<void(xml::TXmlNode*)> Load;
  std::function<void(const std::string& name, const std::string& value)> Set;
  std::string xml() const { return xmlOf(Save); }
};

class RoundTripClassWalk : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home"))); }
  void TearDown() override {
    if (window) window->Document().SetModified(false);
    window.reset();
    qunsetenv("VISTREL_HOME");
  }

  // The main window on a design of one empty 400 x 300 page written as name.
  std::string openOnEmptyDesign(const std::string& name) {
    const std::string design = dir.file(name);
    TdtpDocument empty;
    empty.SetBounds(0, 0, 400, 300);
    empty.New();
    empty.SetPageCount(1);
    WriteDesignFile(empty, design);
    window = test::OpenMainWindow({design}, data, state);
    return design;
  }

  test::TempDir dir;
  TAppState state;
  TDataModule data;
  std::unique_ptr<TfrmMain> window;
  std::vector<std::string> faults;
};

std::string pageXml(TdtpDocument& doc, int32_t index) {
  doc.SetCurrentPageIndex(index);
  TdtpPage* page = doc.GetPages(index);
  return xmlOf([page](xml::TXmlNode* n) { page->SaveToXml(n); });
}

// The text of element path ("Part.Name") under node; "-" when missing.
std::string valueAt(xml::TXmlNode& node, const std::string& path) {
  const xml::TXmlNode* at = nodeAt(node, path);
  return at ? at->GetValue() : "-";
}

// Every element and attribute of a written shape, by its path ("Effect.Stops.Stop#2.Color"), with
// its text, in order.
void flatten(const xml::TXmlNode& node, const std::string& path, std::vector<std::pair<std::string, std::string>>& into) {
  for (int32_t a = 0; a < node.AttributeCount(); ++a)
    into.emplace_back(path + "@" + node.AttributeName(a), node.AttributeValue(a));
  std::map<std::string, int32_t> seen;
  for (int32_t i = 0; i < node.NodeCount(); ++i) {
    const xml::TXmlNode* child = node.Nodes(i);
    const int32_t n = seen[child->GetName()]++;
    const std::string at = (path.empty() ? "" : path + ".") + child->GetName() + (n ? "#" + std::to_string(n) : "");
    if (child->NodeCount() == 0) into.emplace_back(at, child->GetValue());
    flatten(*child, at, into);
  }
}

// What a written element stands for when its text is not itself what comes back, or "" to
// compare the text.
// - A crop picture's turn is how far a linked file must be turned once read from disk; stored
//   pixels were turned when they were stored, and the reader takes the number back only for a
//   linked file. The picture's own elements, compared with the rest, must come back.
// - The handle-edge colour is the opening's own rule over the shape's colours (and the view's
//   cached resolution is set again as the view paints): state the program derives, not the
//   design's.
// - How far the outline reaches past the box (the curbs) is measured again from the outline, and
//   a text's spans are laid out again, when a shape is read.
// - The CMYK effect is the proofing's: on the page the design opens on, the opening switches it
//   and sets its profiles as the proofing setting says.
bool derived(const std::string& cls, const std::string& path, xml::TXmlNode& shape) {
  if (path == "BHandleEdgeColor" || path == "CacheDPM") return true;
  if (cls == "TdtpCMYKEffect" && (path == "Enabled" || path == "srcprofile" || path == "destprofile")) return true;
  for (const char* curb : {"CurbLeft", "CurbTop", "CurbRight", "CurbBottom"})
    if (path == curb) return true;
  if (path.rfind("Span", 0) == 0 && path.find('.') != std::string::npos) return true;
  if (path == "ImageRotate" && cls.find("CropBitmap") != std::string::npos) {
    const xml::TXmlNode* image = shape.NodeByName("Image");
    return !image || image->ReadString("Storage") != "External";
  }
  return false;
}

// A text's place is rebuilt by its layout from what the file holds: one unit in the last digit
// written is within what the file keeps. shape is the shape as written.
bool sameAsWritten(const std::string& cls, const std::string& path, xml::TXmlNode& shape, const std::string& wrote,
                   const std::string& read) {
  if (wrote == read) return true;
  if (cls.find("Text") == std::string::npos || (path != "DocLeft" && path != "DocTop")) return false;
  if (!rtl::TryStrToFloat(wrote) || !rtl::TryStrToFloat(read)) return false;
  const double a = rtl::StrToFloat(wrote), b = rtl::StrToFloat(read);
  double largest = std::max(std::abs(a), std::abs(b));
  for (const char* part : {"DocLeft", "DocTop", "DocWidth", "DocHeight"})
    if (const auto v = rtl::TryStrToFloat(valueAt(shape, part))) largest = std::max(largest, std::abs(*v));
  // Six significant digits written: one unit of the sixth of the largest number laid out from.
  const double unit = largest > 0 ? std::pow(10.0, std::floor(std::log10(largest)) - 5) : 0;
  return std::abs(a - b) <= unit * 1.001;
}

TEST_F(RoundTripClassWalk, EveryNumberOfEveryClassIsSavedAndOpensAsItWasOrIsRefused) {
  const std::string design = openOnEmptyDesign("walk.vsl");
  ASSERT_TRUE(window->FadedIn());
  TdtpDocument& doc = window->Document();

  std::vector<TShapeClassHolder> shapeClasses;
  for (const TShapeClassHolder& holder : ShapeClassHolders())
    // A page is the document's own, never a shape on one.
    if (!holder.FClass->InheritsFrom(TdtpPage::StaticClass())) shapeClasses.push_back(holder);
  const std::vector<TEffectClassHolder> effectClasses = EffectClassHolders();
  ASSERT_GE(shapeClasses.size(), 20u);
  ASSERT_GE(effectClasses.size(), 20u);

  // Every class on every page, as the program makes it; the effects each on a rectangle.
  const auto pageCount = static_cast<int32_t>(std::size(kProbes));
  while (doc.GetPageCount() < pageCount) doc.PageAdd(nullptr);
  std::vector<std::vector<TWalked>> pages(static_cast<size_t>(pageCount));
  for (int32_t p = 0; p < pageCount; ++p) {
    doc.SetCurrentPageIndex(p);
    for (const TShapeClassHolder& holder : shapeClasses) {
      std::unique_ptr<TdtpShape> owned = holder.FClass->Create();
      TdtpShape* shape = owned.get();
      shape->SetDocBounds(10, 10, 30, 20);
      if (auto* text = dynamic_cast<TdtpTextBaseShape*>(shape)) text->SetText(u"Ab");
      doc.ShapeAdd(std::move(owned));
      pages[size_t(p)].push_back(
          {holder.FClassName, [shape](xml::TXmlNode* n) { shape->SaveToXml(n); },
           [shape](xml::TXmlNode* n) {
             shape->LoadFromXml(n);
             shape->Loaded();
           },
           [shape](const std::string& name, const std::string& value) {
             if (!setDirectly(*shape, name, value)) shape->SetPropertyByName(name, value);
           }});
    }
    for (const TEffectClassHolder& holder : effectClasses) {
      auto owned = std::make_unique<TdtpRectangleShape>();
      TdtpRectangleShape* shape = owned.get();
      shape->SetDocBounds(10, 10, 30, 20);
      doc.ShapeAdd(std::move(owned));
      TdtpEffect* effect = shape->EffectAddClass(holder.FClass, true);
      ASSERT_NE(effect, nullptr) << holder.FClassName << " on page " << p;
      pages[size_t(p)].push_back({holder.FClassName, [effect](xml::TXmlNode* n) { effect->SaveToXml(n); },
                                  [effect](xml::TXmlNode* n) { effect->LoadFromXml(n); },
                                  [effect](const std::string& name, const std::string& value) {
                                    if (!setDirectly(*effect, name, value)) effect->SetPropertyByName(name, value);
                                  }});
    }
  }
  // The names each class files as numbers, from the first one made.
  std::map<std::string, std::vector<std::string>> names;
  for (const TWalked& w : pages[0]) names[w.Class] = numberNames(w.Save);

  // A value set, through its setter: refused with a message and the object as it was, or taken.
  int32_t refusals = 0;
  std::map<std::string, bool> reached;
  for (int32_t p = 0; p < pageCount; ++p) {
    doc.SetCurrentPageIndex(p);
    const std::string value = kProbes[p];
    for (TWalked& w : pages[size_t(p)]) {
      std::string before = w.xml();
      for (const std::string& name : names[w.Class]) {
        bool refused = false;
        try {
          w.Set(name, value);
        } catch (const EVistrelError& e) {
          refused = true;
          ++refusals;
          if (std::string(e.what()).empty()) faults.push_back(w.Class + "." + name + " = " + value + " refused in silence");
        }
        std::string after = w.xml();
        if (refused && after != before) faults.push_back(w.Class + "." + name + " = " + value + " refused but changed");
        reached[w.Class + "." + name] |= after != before;
        before = std::move(after);
      }
    }
  }
  std::string fileOnly;
  for (const auto& [name, changed] : reached)
    if (!changed) fileOnly += " " + name;
  std::vector<std::string> written;
  for (int32_t p = 0; p < pageCount; ++p) written.push_back(pageXml(doc, p));

  // What the setters refused on the way is told first; the save's own words come after.
  test::BoxWatch boxes;
  test::SettleFor(50);
  const size_t told = boxes.Texts.size();
  QAction* save = window->findChild<QAction*>("acFileSave");
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(save->isEnabled());
  save->trigger();
  test::SettleFor(20);
  for (size_t i = told; i < boxes.Texts.size(); ++i) ADD_FAILURE() << "the save said: " << boxes.Texts[i];
  ASSERT_FALSE(doc.GetModified());

  window->Document().SetModified(false);
  window.reset();
  window = test::OpenMainWindow({design}, data, state);
  ASSERT_TRUE(window->FadedIn());
  TdtpDocument& reopened = window->Document();
  ASSERT_EQ(reopened.GetPageCount(), pageCount);
  // Every element of every shape reads back as it was written, but for the state the program
  // derives again.
  for (int32_t p = 0; p < pageCount; ++p) {
    const std::string back = pageXml(reopened, p);
    if (back == written[static_cast<size_t>(p)]) continue;
    xml::TNativeXml before, after;
    before.LoadFromString(written[static_cast<size_t>(p)]);
    after.LoadFromString(back);
    std::vector<xml::TXmlNode*> wroteShapes, readShapes;
    for (const auto& [from, into] : {std::pair{&before, &wroteShapes}, std::pair{&after, &readShapes}})
      for (int32_t i = 0; i < from->GetRoot()->NodeCount(); ++i)
        if (from->GetRoot()->Nodes(i)->GetName() == "Shape") into->push_back(from->GetRoot()->Nodes(i));
    ASSERT_EQ(readShapes.size(), wroteShapes.size()) << "at " << kProbes[p];
    for (size_t k = 0; k < wroteShapes.size(); ++k) {
      const std::string& cls = pages[size_t(p)][k].Class;
      std::vector<std::pair<std::string, std::string>> wrote, read;
      flatten(*wroteShapes[k], "", wrote);
      flatten(*readShapes[k], "", read);
      if (wrote.size() != read.size()) {
        faults.push_back(cls + " at " + kProbes[p] + ": " + std::to_string(wrote.size()) + " elements written, " +
                         std::to_string(read.size()) + " read back");
        continue;
      }
      xml::TXmlNode& own = k < shapeClasses.size() ? *wroteShapes[k] : *wroteShapes[k]->NodeByName("Effect");
      const std::string within = k < shapeClasses.size() ? "" : "Effect.";
      for (size_t e = 0; e < wrote.size(); ++e) {
        const std::string path = wrote[e].first.substr(wrote[e].first.rfind(within, 0) == 0 ? within.size() : 0);
        if (read[e].first != wrote[e].first)
          faults.push_back(cls + " at " + kProbes[p] + ": wrote " + wrote[e].first + ", reads back " + read[e].first);
        else if (!derived(cls, path, own) && !sameAsWritten(cls, path, own, wrote[e].second, read[e].second))
          faults.push_back(cls + "." + wrote[e].first + " at " + kProbes[p] + ": wrote " + wrote[e].second +
                           ", reads back " + read[e].second);
      }
    }
  }

  // What the program saved and opened, it saves again, every page as if touched.
  {
    test::BoxWatch again;
    for (int32_t p = 0; p < pageCount; ++p) reopened.GetPages(p)->SetModified(true);
    reopened.SetModified(true);
    window->UpdateActions();
    QAction* resave = window->findChild<QAction*>("acFileSave");
    ASSERT_NE(resave, nullptr);
    ASSERT_TRUE(resave->isEnabled());
    resave->trigger();
    test::SettleFor(20);
    for (const std::string& text : again.Texts) faults.push_back("the second save said: " + text);
    EXPECT_FALSE(reopened.GetModified());
  }

  EXPECT_GT(refusals, 100);
  EXPECT_EQ(faults.size(), 0u);
  for (size_t i = 0; i < faults.size() && i < 200; ++i) ADD_FAILURE() << faults[i];
  std::cout << refusals << " values refused by their setters; filed numbers only the file reaches:" << fileOnly << "\n";
}

// A star whose values make no star keeps the outline it had while its box changes, but a reader
// builds a new star's in the box read: a box whose new star would reach past what a design holds is
// refused as it is set, and what was saved opens and saves again.
TEST_F(RoundTripClassWalk, AStarWithoutAStarsValuesTakesOnlyABoxItsReaderHolds) {
  const std::string design = openOnEmptyDesign("star.vsl");
  ASSERT_TRUE(window->FadedIn());
  TdtpDocument& doc = window->Document();
  auto owned = std::make_unique<TdtpStarShape>();
  TdtpStarShape* star = owned.get();
  star->SetDocBounds(10, 10, 30, 20);
  doc.ShapeAdd(std::move(owned));
  star->SetDocBounds(0, 0, 30, -100000);
  for (const char* name : {"StarOuter", "StarInner", "StarRamiona"}) star->SetPropertyByName(name, "-100000");
  std::string refused;
  try {
    star->SetDocWidth(100000);
  } catch (const EVistrelError& e) {
    refused = e.what();
  }
  EXPECT_FALSE(refused.empty());
  EXPECT_EQ(star->GetDocWidth(), 30);

  test::BoxWatch boxes;
  QAction* save = window->findChild<QAction*>("acFileSave");
  ASSERT_NE(save, nullptr);
  save->trigger();
  test::SettleFor(20);
  ASSERT_FALSE(doc.GetModified());
  doc.SetModified(false);
  window.reset();
  window = test::OpenMainWindow({design}, data, state);
  ASSERT_TRUE(window->FadedIn());
  TdtpDocument& reopened = window->Document();
  ASSERT_EQ(reopened.GetCurrentPage()->GetShapeCount(), 1);
  reopened.GetCurrentPage()->SetModified(true);
  reopened.SetModified(true);
  window->UpdateActions();
  save = window->findChild<QAction*>("acFileSave");
  ASSERT_TRUE(save->isEnabled());
  save->trigger();
  test::SettleFor(20);
  EXPECT_FALSE(reopened.GetModified());
  for (const std::string& text : boxes.Texts) ADD_FAILURE() << "a save said: " << text;
}

}  // namespace
}  // namespace vistrel::app
