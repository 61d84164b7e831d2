// Design files as the main window opens them: a container with "page", a bare zlib stream of a
// document archive, or a bare archive; then the bleed, the card size and the repairs.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/AppState.h"
#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/sdStorage.h"
#include "fuzz/FuzzTarget.h"
#include "platform/rtl/Streams.h"
#include "platform/xml/NativeXml.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpTextShape.h"

namespace {

using namespace vistrel;

// State, storage and document are built anew for each input, so nothing a damaged file leaves in
// them reaches the next one. The bytes go through a scratch file because LoadDocument takes a file
// name.
void read(const uint8_t* data, size_t size) {
  app::TAppState state;
  state.DesignStorage = std::make_unique<TsdStorage>();
  TdtpDocument doc;
  doc.SetBounds(0, 0, 320, 240);
  app::TDesignFiles files(doc, state);
  files.LoadDocument(fuzz::WriteScratchFile(data, size, ".vsl"));
}

// Copies by length, so zero bytes inside the binary data are kept and the string outlives the
// stream.
std::string bytesOf(rtl::TMemoryStream& s) {
  return {reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize())};
}

// The archive with one stored value of page 1 (or of the index) set to text: the values whose
// extremes once broke the readers, each in a seed of its own, for the fuzzer to vary from there.
std::vector<std::string> fieldSeeds(rtl::TMemoryStream& archive) {
  // where finds the node that gets a child called name with the value text. It may change the tree
  // on its way, and it returns null when the node is not there.
  struct Field {
    const char* stream;
    std::function<xml::TXmlNode*(xml::TXmlNode&)> where;
    const char* name;
    const char* text;
  };
  auto page = [](xml::TXmlNode& root) { return &root; };
  auto ownPage = [](xml::TXmlNode& root) {
    root.NodeFindOrCreate("IsDefaultPage")->SetValue("False");
    return &root;
  };
  auto shape = [](xml::TXmlNode& root) { return root.NodeByName("Shape"); };
  // Takes the second Shape of the page, which relies on seeds() adding the rectangle before the
  // text. Swapping them there would put the font values on the rectangle.
  auto text = [](xml::TXmlNode& root) {
    const std::vector<xml::TXmlNode*> shapes = root.NodesByName("Shape");
    return shapes.size() > 1 ? shapes[1] : nullptr;
  };
  // Renames the text's class in the XML, so the reader meets a wavy text whose element was written
  // by a plain one, with a WaveX node holding nothing but the edited value.
  auto wave = [text](xml::TXmlNode& root) {
    xml::TXmlNode* t = text(root);
    if (t) t->WriteString("ClassName", "TdtpWavyText");
    return t ? t->NodeFindOrCreate("WaveX") : nullptr;
  };
  // Adds 65 shadow effects that carry only a class name; the Blur value then goes to just one of
  // them.
  auto effects = [shape](xml::TXmlNode& root) {
    xml::TXmlNode* s = shape(root);
    for (int i = 0; s && i < 65; ++i) s->NodeNew("Effect")->WriteString("ClassName", "TdtpShadowEffect");
    return s ? s->NodeByName("Effect") : nullptr;
  };
  // Each row makes one seed. Some values sit at the edge of a number type: 2147483647 is the
  // largest signed 32-bit integer, 4294967296 is one more than 32 unsigned bits hold, and 1E38
  // still fits a float but four times that does not.
  const std::vector<Field> fields = {
      {"Page0001.xml", ownPage, "PageWidth", "1E30"},
      {"Page0001.xml", ownPage, "PageHeight", "5000"},
      {"Page0001.xml", page, "DocHeight", "INF"},
      {"Page0001.xml", page, "DocWidth", "4294967296"},
      {"Index.xml", page, "DefaultPageWidth", "0.01"},
      {"Index.xml", page, "RenderDpm", "1E30"},
      {"Page0001.xml", shape, "OutlineWidth", "2147483647"},
      {"Page0001.xml", shape, "DocLeft", "1E30"},
      {"Page0001.xml", shape, "CacheDPM", "1E30"},
      {"Page0001.xml", text, "FontHeight", "1E30"},
      {"Page0001.xml", text, "CharacterSpacing", "-1E30"},
      {"Page0001.xml", text, "LineHeight", "1E38"},
      {"Page0001.xml", text, "FontOutlineWidth", "100000"},
      {"Page0001.xml", wave, "Amplitude", "1E30"},
      {"Page0001.xml", wave, "WaveLength", "1E-30"},
      {"Page0001.xml", effects, "Blur", "50"},
  };
  std::vector<std::string> out;
  for (const Field& f : fields) {
    // Every pass rewinds and loads the untouched archive into a new storage, so edits do not add
    // up from one seed to the next.
    archive.SetPosition(0);
    TsdStorage storage;
    storage.LoadCopyFromStream(archive);
    rtl::TMemoryStream body;
    storage.StreamRead(f.stream, body);
    xml::TNativeXml x;
    x.LoadFromStream(body);
    if (xml::TXmlNode* node = f.where(*x.GetRoot())) node->NodeFindOrCreate(f.name)->SetValue(f.text);
    const std::string edited = x.SaveToString();
    // This stream only borrows the bytes of edited, which must stay alive and unchanged until
    // StreamWrite is done.
    rtl::TBorrowedMemoryStream back(edited.data(), static_cast<int64_t>(edited.size()));
    storage.StreamWrite(f.stream, back);
    rtl::TMemoryStream result;
    storage.SaveToStream(result);
    out.push_back(bytesOf(result));
  }
  return out;
}

// The layout of page 1 is what fieldSeeds looks up by position: first the rectangle, then the
// text. Page 2 holds the line and a margin of its own.
std::vector<std::string> seeds() {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 320, 240);
  doc.New();
  doc.SetPageCount(2);
  doc.SetCurrentPageIndex(0);
  auto back = std::make_unique<TdtpRectangleShape>();
  back->SetName("tlo");
  back->SetAllowMove(false);
  back->SetDocBounds(1, 1, 20, 10);
  doc.GetPages(0)->ShapeAdd(std::move(back));
  auto text = std::make_unique<TdtpTextShape>();
  text->SetFontUseOutline(true);
  doc.GetPages(0)->ShapeAdd(std::move(text));
  auto line = std::make_unique<TdtpLineShape>();
  // Kept because the page owns the line after the move, and its points are set only afterwards.
  TdtpLineShape* l = line.get();
  doc.GetPages(1)->ShapeAdd(std::move(line));
  l->SetPoints(0, TFloatPoint{2, 3});
  l->SetPoints(1, TFloatPoint{30, 3});
  doc.GetPages(1)->SetMarginLeft(2.5f);

  const std::filesystem::path file = fuzz::ScratchPath("seed.vsl");
  app::WriteDesignFile(doc, file.string());
  rtl::TMemoryStream design;
  design.LoadFromFile(file.string());
  std::filesystem::remove(file);

  rtl::TMemoryStream archive, zlib;
  doc.SaveToStream(archive);
  app::DeflateDesignStream(archive.Memory(), static_cast<size_t>(archive.GetSize()), zlib);
  // The same document in the three forms the loader meets. The zlib seed is the deflated bytes of
  // the very archive that follows it, while the design file was written separately from the
  // document.
  std::vector<std::string> all = {bytesOf(design), bytesOf(zlib), bytesOf(archive)};
  const std::vector<std::string> fields = fieldSeeds(archive);
  all.insert(all.end(), fields.begin(), fields.end());
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
