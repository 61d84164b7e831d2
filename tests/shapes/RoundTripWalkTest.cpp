// test-label: roundtrip
// Every registered effect class, every number it files, set through its setter to values at and
// beyond every bound a reader holds: either the setter refuses the value and the effect keeps the
// old one, or the effect reads back exactly what it wrote.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel {
namespace {

std::string effectXml(TdtpEffect& effect) {
  xml::TNativeXml doc("Effect");
  effect.SaveToXml(doc.GetRoot());
  return doc.SaveToString();
}

// The names of the elements whose text is a plain number.
std::vector<std::string> numberNames(TdtpEffect& effect) {
  xml::TNativeXml doc("Effect");
  effect.SaveToXml(doc.GetRoot());
  std::vector<std::string> names;
  for (int32_t i = 0; i < doc.GetRoot()->NodeCount(); ++i) {
    const xml::TXmlNode* child = doc.GetRoot()->Nodes(i);
    if (child->NodeCount() == 0 && rtl::TryStrToFloat(child->GetValue())) names.push_back(child->GetName());
  }
  return names;
}

// Whole numbers at and around every bound our readers hold, and the ends of the integers.
const int64_t kProbes[] = {-2147483647, -1000001, -1000000, -1001, -1000, -501, -500, -201, -200, -101, -100,
                           -51, -50, -11, -10, -5, -4, -1, 0, 1, 4, 5, 10, 11, 50, 51, 100, 101, 200, 201,
                           500, 501, 1000, 1001, 1000000, 1000001, 2147483647};

// Each probe set to the number name through set: a refused one must leave xmlOf as it was, an
// accepted one must read back (reread: the written element parsed and read into a new object)
// as written. What did not lands in changed.
void walkProbes(const std::string& what, const std::string& name, const std::function<std::string()>& xmlOf,
                const std::function<void(const std::string&)>& set,
                const std::function<std::string(const std::string&)>& reread, std::vector<std::string>& changed) {
  for (const int64_t probe : kProbes) {
    const std::string before = xmlOf(), value = rtl::IntToStr(probe);
    bool refused = false;
    try {
      set(value);
    } catch (const EVistrelError&) {
      refused = true;
    }
    const std::string written = xmlOf();
    std::string fault;
    if (refused) {
      if (written != before) fault = " refused but changed";
    } else {
      try {
        if (reread(written) != written) fault = " reads back changed";
      } catch (const EVistrelError& e) {
        fault = std::string(" is refused by the reader: ") + e.what();
      }
    }
    if (!fault.empty()) changed.push_back(what + "." + name + " = " + value + fault);
  }
}

// One line for each value that went wrong, with its first probe.
void reportChanged(const std::vector<std::string>& changed) {
  std::string last;
  for (const std::string& line : changed) {
    const std::string value = line.substr(0, line.find(" = "));
    if (value != last) ADD_FAILURE() << line;
    last = value;
  }
}

TEST(RoundTripWalk, EveryNumberAnEffectTakesReadsBackAsItWasOrIsRefused) {
  TdtpDocument doc;
  doc.SetPageCount(1);
  std::vector<std::string> changed;
  int32_t tried = 0;
  for (const TEffectClassHolder& holder : EffectClassHolders()) {
    auto owned = std::make_unique<TdtpRectangleShape>();
    TdtpRectangleShape* shape = owned.get();
    shape->SetDocBounds(10, 10, 30, 20);
    doc.ShapeAdd(std::move(owned));
    TdtpEffect* effect = shape->EffectAddClass(holder.FClass, true);
    ASSERT_NE(effect, nullptr) << holder.FClassName;
    for (const std::string& name : numberNames(*effect)) {
      ++tried;
      walkProbes(
          holder.FClassName, name, [effect] { return effectXml(*effect); },
          [effect, &name](const std::string& v) { effect->SetPropertyByName(name, v); },
          [&holder](const std::string& written) {
            std::unique_ptr<TdtpEffect> read = holder.FClass->Create();
            xml::TNativeXml parsed;
            parsed.LoadFromString(written);
            read->LoadFromXml(parsed.GetRoot());
            return effectXml(*read);
          },
          changed);
    }
    doc.ShapeDelete(0);
  }
  EXPECT_GT(tried, 20);
  EXPECT_EQ(changed.size(), 0u);
  reportChanged(changed);
}

std::string shapeXml(TdtpShape& shape) {
  xml::TNativeXml doc("Shape");
  shape.SaveToXml(doc.GetRoot());
  return doc.SaveToString();
}

// The sizes of texts and strokes this walk holds to their reader's ranges. Place, size and angle
// are held where the design is saved (a shape beyond them is named and not written).
const char* const kHeldSizes[] = {"FontHeight", "FontOutlineWidth", "CharacterSpacing", "WordSpacing",
                                  "LineHeight", "OutlineWidth",     "StippleSize",      "LineWidth"};

TEST(RoundTripWalk, TheSizesOfTextsAndStrokesReadBackAsTheyWereOrAreRefused) {
  TdtpDocument doc;
  doc.SetPageCount(1);
  std::vector<std::string> changed;
  int32_t tried = 0;
  const std::vector<std::unique_ptr<TdtpShape> (*)()> makers = {
      [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpPolygonText>()); },
      [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpPolygonMemo>()); },
      [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpTextShape>()); },
      [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpRectangleShape>()); },
      [] { return std::unique_ptr<TdtpShape>(std::make_unique<TdtpLineShape>()); }};
  for (const auto make : makers) {
    for (const std::string name : kHeldSizes) {
      // A fresh shape for each value: what one value did never reaches the next.
      std::unique_ptr<TdtpShape> owned = make();
      TdtpShape* shape = owned.get();
      shape->SetDocBounds(10, 10, 30, 20);
      if (auto* text = dynamic_cast<TdtpTextBaseShape*>(shape)) text->SetText(u"Ab");
      doc.ShapeAdd(std::move(owned));
      xml::TNativeXml names("Shape");
      shape->SaveToXml(names.GetRoot());
      if (names.GetRoot()->NodeByName(name)) {
        ++tried;
        walkProbes(
            shape->ClassName(), name, [shape] { return shapeXml(*shape); },
            [shape, &name](const std::string& v) { shape->SetPropertyByName(name, v); },
            [make, &doc](const std::string& written) {
              // Read on the page, as an opened page reads and regenerates its shapes.
              std::unique_ptr<TdtpShape> owned = make();
              TdtpShape* read = owned.get();
              doc.ShapeAdd(std::move(owned));
              xml::TNativeXml parsed;
              parsed.LoadFromString(written);
              read->LoadFromXml(parsed.GetRoot());
              read->Regenerate();
              const std::string back = shapeXml(*read);
              doc.ShapeDelete(doc.GetShapeCount() - 1);
              return back;
            },
            changed);
      }
      doc.ShapeDelete(0);
    }
  }
  EXPECT_GT(tried, 10);
  EXPECT_EQ(changed.size(), 0u);
  reportChanged(changed);
}

}  // namespace
}  // namespace vistrel
