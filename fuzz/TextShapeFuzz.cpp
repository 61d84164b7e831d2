// A text shape's element as a page or a paste hands it over: loaded into a text of one of the
// five classes in a document, laid out, painted small and written again.
#include <memory>
#include <string>
#include <utility>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "fuzz/FuzzTarget.h"
#include "platform/xml/NativeXml.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"
#include "shapes/text/dtpTextShape.h"

namespace {

using namespace vistrel;

std::unique_ptr<TdtpShape> textOfClass(size_t which) {
  switch (which % 5) {
    case 0:
      return std::make_unique<TdtpTextShape>();
    case 1:
      return std::make_unique<TdtpPolygonText>();
    case 2:
      return std::make_unique<TdtpCurvedText>();
    case 3:
      return std::make_unique<TdtpWavyText>();
    default:
      return std::make_unique<TdtpProjectiveText>();
  }
}

void read(const uint8_t* data, size_t size) {
  xml::TNativeXml xml;
  xml.LoadFromString(fuzz::AsText(data, size));
  TdtpDocument doc;
  // The length picks the class, so that one input always reads the same way.
  TdtpShape* shape = doc.GetShapes(doc.ShapeAdd(textOfClass(size)));
  shape->LoadFromXml(xml.GetRoot());
  shape->Loaded();
  // A box beyond any bitmap is not painted: the export's size is fixed and small.
  std::unique_ptr<gr32::TBitmap32> b = shape->ExportToBitmap(64, 32, 2, dtScreen);
  auto out = NewXmlDocument("Shape");
  shape->SaveToXml(out->GetRoot());
  (void)out->SaveToString();
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  TdtpDocument doc;
  for (size_t k = 0; k < 5; ++k) {
    auto* t = static_cast<TdtpTextBaseShape*>(doc.GetShapes(doc.ShapeAdd(textOfClass(k))));
    t->SetFontName(k % 2 ? "DejaVu Sans" : "Arial");
    t->SetText(u"Ab\r\ncd \u0644\u0627");
    t->SetFontStyle(cTextUnderline);
    if (auto* c = dynamic_cast<TdtpCurvedText*>(t)) c->SetCurveAngle(120);
    if (auto* w = dynamic_cast<TdtpWavyText*>(t)) {
      w->GetWaveX().SetWaveLength(5);
      w->GetWaveX().SetAmplitude(1);
    }
    auto out = NewXmlDocument("Shape");
    t->SaveToXml(out->GetRoot());
    std::string text = out->SaveToString();
    // Pad to the length that picks this class again.
    auto padded = [k](std::string t) {
      while (t.size() % 5 != k) t += ' ';
      return t;
    };
    all.push_back(padded(text));
    // A seed per stored size of the text's geometry at an extreme, for the fuzzer to vary.
    const std::pair<const char*, const char*> fields[] = {
        {"FontHeight", "1E30"},        {"CharacterSpacing", "-1E30"}, {"LineHeight", "1E38"},
        {"FontOutlineWidth", "100000"}, {"CurveAngle", "1E30"},        {"DocWidth", "4294967296"},
        {"WaveX/Amplitude", "1E30"},   {"WaveX/WaveLength", "1E-30"}, {"WaveY/WaveShift", "-INF"}};
    for (const auto& [path, value] : fields) {
      xml::TNativeXml x;
      x.LoadFromString(text);
      xml::TXmlNode* node = x.GetRoot();
      std::string name = path;
      if (const size_t slash = name.find('/'); slash != std::string::npos) {
        node = node->NodeFindOrCreate(name.substr(0, slash));
        name = name.substr(slash + 1);
      }
      node->NodeFindOrCreate(name)->SetValue(value);
      all.push_back(padded(x.SaveToString()));
    }
    // Effects beyond what a shape may hold.
    xml::TNativeXml x;
    x.LoadFromString(text);
    for (int i = 0; i < 65; ++i) x.GetRoot()->NodeNew("Effect")->WriteString("ClassName", "TdtpEffect");
    all.push_back(padded(x.SaveToString()));
  }
  return all;
}

}  // namespace

// fontconfig keeps its caches where the leak checker cannot see them, and the fuzzer checks for
// leaks after single inputs, long before the exit handler frees them: they are no finding of ours.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

VISTREL_FUZZ_TARGET(read, seeds)
