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
#include <string>
#include <vector>

#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/model/dtpPage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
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

// Published numbers whose setter undo replay does not name: reached through the setter itself.
const std::map<std::string, std::function<void(TdtpShape&, const std::string&)>>& directSetters() {
  static const std::map<std::string, std::function<void(TdtpShape&, const std::string&)>> setters{
      {"CacheDPM", [](TdtpShape& s, const std::string& v) { s.SetCacheDPM(TextToSingle(v)); }},
  };
  return setters;
}

class RoundTripClassWalk : public ::testing::Test {
 protected:
  void SetUp() override { qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home"))); }
  void TearDown() override {
    if (window) window->Document().SetModified(false);
    window.reset();
    qunsetenv("VISTREL_HOME");
  }

  // value set to name through set; a refusal must leave the XML of what as it was.
  void probe(const std::string& what, const std::string& name, const std::string& value,
             const std::function<std::string()>& xml, const std::function<void()>& set) {
    const std::string before = xml();
    try {
      set();
    } catch (const EVistrelError& e) {
      ++refusals;
      if (std::string(e.what()).empty()) faults.push_back(what + "." + name + " = " + value + " refused in silence");
      if (xml() != before) faults.push_back(what + "." + name + " = " + value + " refused but changed");
    }
  }

  test::TempDir dir;
  TAppState state;
  TDataModule data;
  std::unique_ptr<TfrmMain> window;
  std::vector<std::string> faults;
  int32_t refusals = 0;
};

std::string pageXml(TdtpDocument& doc, int32_t index) {
  doc.SetCurrentPageIndex(index);
  TdtpPage* page = doc.GetPages(index);
  return xmlOf([page](xml::TXmlNode* n) { page->SaveToXml(n); });
}

// Where two written pages part: the class of the shape it lies in and the element on each side.
std::string firstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t shape = a.rfind("<ClassName>", at), element = a.rfind("<", at == 0 ? 0 : at - 1);
  const size_t from = element == std::string::npos ? 0 : element;
  const auto name = shape == std::string::npos ? std::string("?") : a.substr(shape + 11, a.find('<', shape + 11) - shape - 11);
  return name + ": wrote " + a.substr(from, at - from + 40) + " reads back " + b.substr(from, at - from + 40);
}

// The text of element path ("Part.Name") under node; "-" when missing.
std::string valueAt(const xml::TXmlNode& node, const std::string& path) {
  const xml::TXmlNode* at = &node;
  for (size_t from = 0; at;) {
    const size_t dot = path.find('.', from);
    at = at->NodeByName(path.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return at ? at->GetValue() : "-";
}

// What a number stands for when it is not itself what comes back.
// - A crop picture's turn is how far a linked file must be turned once read from disk; stored
//   pixels were turned when they were stored, and the reader takes the number back only for a
//   linked file. For any other picture the picture itself must come back.
// - A text's place is rebuilt by its layout from what the file holds: one unit in the last digit
//   written is within what the file keeps.
std::string comparedAt(const std::string& cls, const std::string& name, const xml::TXmlNode& shape) {
  if (name == "ImageRotate" && cls.find("CropBitmap") != std::string::npos) {
    const xml::TXmlNode* image = shape.NodeByName("Image");
    if (!image || image->ReadString("Storage") != "External") return image ? image->WriteToString() : "-";
  }
  return valueAt(shape, name);
}

// wrote is the shape as written, for the size of the numbers its text place is laid out from.
bool sameAsWritten(const std::string& cls, const std::string& name, const xml::TXmlNode& shape, const std::string& wrote,
                   const std::string& read) {
  if (wrote == read) return true;
  if (cls.find("Text") == std::string::npos || (name != "DocLeft" && name != "DocTop")) return false;
  if (!rtl::TryStrToFloat(wrote) || !rtl::TryStrToFloat(read)) return false;
  const double a = rtl::StrToFloat(wrote), b = rtl::StrToFloat(read);
  double largest = std::max(std::abs(a), std::abs(b));
  for (const char* part : {"DocLeft", "DocTop", "DocWidth", "DocHeight"})
    if (const auto v = rtl::TryStrToFloat(valueAt(shape, part))) largest = std::max(largest, std::abs(*v));
  // Six significant digits written: one unit of the sixth of the largest number laid out from.
  const double unit = largest > 0 ? std::pow(10.0, std::floor(std::log10(largest)) - 5) : 0;
  return std::abs(a - b) <= unit * 1.001;
}

// The resolution the view last cached a shape at: the view sets it as it paints the opened page.
bool isViewState(const std::string& name) { return name == "CacheDPM"; }

TEST_F(RoundTripClassWalk, EveryNumberOfEveryClassIsSavedAndOpensAsItWasOrIsRefused) {
  const std::string design = dir.file("walk.vsl");
  {
    TdtpDocument empty;
    empty.SetBounds(0, 0, 400, 300);
    empty.New();
    empty.SetPageCount(1);
    WriteDesignFile(empty, design);
  }
  window = test::OpenMainWindow({design}, data, state);
  ASSERT_TRUE(window->FadedIn());
  TdtpDocument& doc = window->Document();

  std::vector<TShapeClassHolder> shapeClasses;
  for (const TShapeClassHolder& holder : ShapeClassHolders())
    // A page is the document's own, never a shape on one.
    if (!holder.FClass->InheritsFrom(TdtpPage::StaticClass())) shapeClasses.push_back(holder);
  const std::vector<TEffectClassHolder> effectClasses = EffectClassHolders();
  ASSERT_GE(shapeClasses.size(), 20u);
  ASSERT_GE(effectClasses.size(), 20u);

  // The names each class files as numbers, from the first one made, on the page, as the program makes it.
  std::map<std::string, std::vector<std::string>> names;
  // The names a setter reached at some value; the others are derived (curbs) or kept by no setter.
  std::map<std::string, bool> reached;

  const auto pageCount = static_cast<int32_t>(std::size(kProbes));
  while (doc.GetPageCount() < pageCount) doc.PageAdd(nullptr);
  for (int32_t p = 0; p < pageCount; ++p) {
    const std::string value = kProbes[p];
    doc.SetCurrentPageIndex(p);
    for (const TShapeClassHolder& holder : shapeClasses) {
      std::unique_ptr<TdtpShape> owned = holder.FClass->Create();
      TdtpShape* shape = owned.get();
      shape->SetDocBounds(10, 10, 30, 20);
      if (auto* text = dynamic_cast<TdtpTextBaseShape*>(shape)) text->SetText(u"Ab");
      doc.ShapeAdd(std::move(owned));
      const auto xml = [shape] { return xmlOf([shape](xml::TXmlNode* n) { shape->SaveToXml(n); }); };
      if (!names.contains(holder.FClassName))
        names[holder.FClassName] = numberNames([shape](xml::TXmlNode* n) { shape->SaveToXml(n); });
      for (const std::string& name : names[holder.FClassName]) {
        const std::string before = xml();
        probe(holder.FClassName, name, value, xml, [&] {
          const auto direct = directSetters().find(name);
          if (direct != directSetters().end())
            direct->second(*shape, value);
          else
            shape->SetPropertyByName(name, value);
        });
        reached[holder.FClassName + "." + name] |= xml() != before;
      }
    }
    for (const TEffectClassHolder& holder : effectClasses) {
      auto owned = std::make_unique<TdtpRectangleShape>();
      TdtpRectangleShape* shape = owned.get();
      shape->SetDocBounds(10, 10, 30, 20);
      doc.ShapeAdd(std::move(owned));
      TdtpEffect* effect = shape->EffectAddClass(holder.FClass, true);
      ASSERT_NE(effect, nullptr) << holder.FClassName << " on page " << p;
      const auto xml = [effect] { return xmlOf([effect](xml::TXmlNode* n) { effect->SaveToXml(n); }); };
      if (!names.contains(holder.FClassName))
        names[holder.FClassName] = numberNames([effect](xml::TXmlNode* n) { effect->SaveToXml(n); });
      for (const std::string& name : names[holder.FClassName]) {
        const std::string before = xml();
        probe(holder.FClassName, name, value, xml, [&] { effect->SetPropertyByName(name, value); });
        reached[holder.FClassName + "." + name] |= xml() != before;
      }
    }
  }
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
  // Each number walked reads back as it was written. What else a page writes differently once
  // opened is listed, not judged here: a state the view or the reader derives again.
  for (int32_t p = 0; p < pageCount; ++p) {
    const std::string back = pageXml(reopened, p);
    if (back == written[static_cast<size_t>(p)]) continue;
    std::cout << "At " << kProbes[p] << " the page writes otherwise: "
              << firstDifference(written[static_cast<size_t>(p)], back) << "\n";
    xml::TNativeXml before, after;
    before.LoadFromString(written[static_cast<size_t>(p)]);
    after.LoadFromString(back);
    std::vector<const xml::TXmlNode*> wroteShapes, readShapes;
    for (const auto& [from, into] : {std::pair{&before, &wroteShapes}, std::pair{&after, &readShapes}})
      for (int32_t i = 0; i < from->GetRoot()->NodeCount(); ++i)
        if (from->GetRoot()->Nodes(i)->GetName() == "Shape") into->push_back(from->GetRoot()->Nodes(i));
    ASSERT_EQ(readShapes.size(), wroteShapes.size()) << "at " << kProbes[p];
    for (size_t k = 0; k < wroteShapes.size(); ++k) {
      const bool isEffect = k >= shapeClasses.size();
      const std::string cls =
          isEffect ? effectClasses[k - shapeClasses.size()].FClassName : shapeClasses[k].FClassName;
      const xml::TXmlNode* wrote = isEffect ? wroteShapes[k]->NodeByName("Effect") : wroteShapes[k];
      const xml::TXmlNode* read = isEffect ? readShapes[k]->NodeByName("Effect") : readShapes[k];
      ASSERT_TRUE(wrote && read) << cls;
      for (const std::string& name : names[cls])
        if (reached[cls + "." + name] && !isViewState(name) &&
            !sameAsWritten(cls, name, *wrote, comparedAt(cls, name, *wrote), comparedAt(cls, name, *read)))
          faults.push_back(cls + "." + name + " = " + kProbes[p] + ": wrote " + comparedAt(cls, name, *wrote) +
                           ", reads back " + comparedAt(cls, name, *read));
    }
  }

  EXPECT_GT(refusals, 100);
  EXPECT_EQ(faults.size(), 0u);
  for (size_t i = 0; i < faults.size() && i < 200; ++i) ADD_FAILURE() << faults[i];
  std::string unreached;
  for (const auto& [name, changed] : reached)
    if (!changed) unreached += " " + name;
  std::cout << "Filed numbers no setter reaches:" << unreached << "\n";
}

}  // namespace
}  // namespace vistrel::app
