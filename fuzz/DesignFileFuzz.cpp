// Design files as the main window opens them: a container with "page", a bare zlib stream of a
// document archive, or a bare archive; then the bleed, the card size and the repairs.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "app/AppState.h"
#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "fuzz/FuzzTarget.h"
#include "platform/rtl/Streams.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/text/dtpTextShape.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  app::TAppState state;
  state.DesignStorage = std::make_unique<TsdStorage>();
  TdtpDocument doc;
  doc.SetBounds(0, 0, 320, 240);
  app::TDesignFiles files(doc, state);
  files.LoadDocument(fuzz::WriteScratchFile(data, size, ".vsl"));
}

std::string bytesOf(rtl::TMemoryStream& s) {
  return {reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize())};
}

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
  TdtpLineShape* l = line.get();
  doc.GetPages(1)->ShapeAdd(std::move(line));
  l->SetPoints(0, TFloatPoint{2, 3});
  l->SetPoints(1, TFloatPoint{30, 3});
  doc.GetPages(1)->SetMarginLeft(2.5f);

  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("vistrel-seed-" + std::to_string(::getpid()) + ".vsl");
  app::WriteDesignFile(doc, file.string());
  rtl::TMemoryStream design;
  design.LoadFromFile(file.string());
  std::filesystem::remove(file);

  rtl::TMemoryStream archive, zlib;
  doc.SaveToStream(archive);
  app::DeflateDesignStream(archive.Memory(), static_cast<size_t>(archive.GetSize()), zlib);
  return {bytesOf(design), bytesOf(zlib), bytesOf(archive)};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
