/*
 * Turns a shape's effects into a compressed XML file with a JPEG beside it, and such a file back
 * into effects. Loading runs from bytes through ParseStyle to a tree and through MakeStyleEffects
 * to finished effects, and only then does ReplaceStyleEffects touch the shape. Saving works on a
 * copy of the shape on a scratch page, from which both the picture and the text are taken. Both
 * files are written through a safe writer that needs Commit as its last call.
 */
#include "editors/gradients/StyleFile.h"

#include <zlib.h>

#include <cstring>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShapeDocument.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "editors/gradients/ContentFiles.h"
#include "editors/gradients/GradientPresetFile.h"
#include "editors/gradients/ScratchPage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PairedCall.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"

namespace vistrel::editors {

namespace {

[[noreturn]] void damaged(const std::string& why) { throw EStyleFileError("Damaged style file: " + why); }

// Offset 3 needs at least nine bytes and offset 0 at least six; anything shorter is taken for
// compressed data and fails in inflateStyle.
bool isPlainText(std::string_view bytes) {
  auto at = [&](size_t offset) {
    if (bytes.size() < offset + 6) return false;
    const std::string_view six = bytes.substr(offset, 6);
    return six == "<Effec" || six == "<Class";
  };
  return at(3) || at(0);
}

// Unpacks in pieces of 64 KiB until zlib reports the end of the stream; bytes after that end are
// ignored.
std::string inflateStyle(std::string_view bytes) {
  z_stream z{};
  if (inflateInit2(&z, 15) != Z_OK) throw rtl::EOutOfResources("Out of memory");
  std::string text;
  char out[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = sizeof out;
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof out - z.avail_out;
    // The size is tested before the append, so text never grows past MaxStyleTextBytes. A stream
    // that is cut short, or empty, stops making progress and ends here instead of looping.
    if ((rc != Z_OK && rc != Z_STREAM_END) || (rc == Z_OK && produced == 0 && z.avail_in == 0) ||
        text.size() + produced > MaxStyleTextBytes) {
      // damaged() throws, so zlib's state has to be released first.
      inflateEnd(&z);
      damaged(text.size() + produced > MaxStyleTextBytes ? "too large" : "not a compressed style");
    }
    text.append(out, produced);
  }
  inflateEnd(&z);
  return text;
}

// Without them the text can be wrapped in another element and still parse.
std::string_view withoutPrologue(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
  if (text.substr(0, 5) == "<?xml") {
    const size_t end = text.find("?>");
    if (end == std::string_view::npos) damaged("unterminated declaration");
    text.remove_prefix(end + 2);
  }
  while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
  return text;
}

}  // namespace

bool IsHiddenEffect(const TdtpEffect& effect) {
  return effect.InheritsFrom(TdtpImageEnEffect::StaticClass()) || effect.InheritsFrom(TdtpTransparentEffect::StaticClass());
}

std::string StyleTextOf(TdtpEffectShape& shape) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("");
  xml::TXmlNode* root = doc->GetRoot();
  for (int32_t i = 0; i < shape.GetEffectCount(); ++i) {
    TdtpEffect& effect = *shape.GetEffects(i);
    if (IsHiddenEffect(effect) || effect.InheritsFrom(TdtpCMYKEffect::StaticClass())) continue;
    xml::TXmlNode* child = root->NodeNew("Effect");
    // NodeCount already includes the new child, so numbering starts at 1 and skipped effects leave
    // no gap: with a transparent effect, A, a CMYK effect and B, A gets 1 and B gets 2.
    child->WriteAttributeInteger("Index", root->NodeCount());
    effect.SaveToXml(child);
  }
  return doc->SaveToString();
}

void WriteStyleFile(std::string_view text, const std::string& fileName) {
  // compressBound gives the worst case for the buffer; compress2 then lowers size to the bytes
  // really used, and only those are written.
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> packed(size);
  if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    throw rtl::EOutOfResources("Out of memory");
  rtl::TSafeFileWriter writer(fileName);
  writer.Stream().WriteBuffer(packed.data(), static_cast<int64_t>(size));
  writer.Commit();
}

std::unique_ptr<xml::TNativeXml> ParseStyle(std::string_view bytes) {
  if (bytes.size() > MaxStyleFileBytes) damaged("too large");
  // text is just a view, so the unpacked string is kept in a local that outlives the parsing.
  const std::string inflated = isPlainText(bytes) ? std::string() : inflateStyle(bytes);
  std::string_view text = withoutPrologue(isPlainText(bytes) ? bytes : std::string_view(inflated));
  auto doc = std::make_unique<xml::TNativeXml>();
  try {
    if (text.substr(0, 6) == "<Class") {
      // The bare elements of one effect.
      doc->LoadFromString("<Stylik><Effect Index=\"1\">" + std::string(text) + "</Effect></Stylik>");
    } else {
      doc->LoadFromString(text);
      xml::TXmlNode* root = doc->GetRoot();
      // A root without a name is renamed in place, while a root of any other name is wrapped: a
      // lone "Effect" root becomes the one effect of the style.
      if (root->GetName().empty()) root->SetName("Stylik");
      if (root->GetName() != "Stylik") doc->LoadFromString("<Stylik>" + root->WriteToString() + "</Stylik>");
    }
  } catch (const xml::EXmlError& e) {
    damaged(e.what());
  }
  // Counted before any effect is made, so an overfull style costs no more than its parsing.
  if (static_cast<int32_t>(doc->GetRoot()->NodesByName("Effect").size()) > TdtpEffectShape::MaxStoredEffects)
    damaged("too many effects");
  return doc;
}

// Each element's "ClassName" chooses the class and the new effect then reads its own values from
// the same element. No shape is involved yet, so an exception here just frees what was made.
std::vector<std::unique_ptr<TdtpEffect>> MakeStyleEffects(const xml::TNativeXml& style) {
  std::vector<std::unique_ptr<TdtpEffect>> effects;
  for (xml::TXmlNode* element : style.GetRoot()->NodesByName("Effect")) {
    // An unknown class becomes the base effect, which draws nothing.
    std::unique_ptr<TdtpEffect> effect = EffectClassByName(element->ReadString("ClassName"))->Create();
    effect->LoadFromXml(element);
    effects.push_back(std::move(effect));
  }
  return effects;
}

std::vector<std::unique_ptr<TdtpEffect>> ReadStyleFile(const std::string& fileName) {
  const std::optional<std::string> bytes = ReadContentFile(fileName, MaxStyleFileBytes);
  if (!bytes) throw EStyleFileError(rtl::Format("Cannot open file \"%s\"", fileName.c_str()));
  // Whatever library error parsing or making the effects raises leaves as EStyleFileError with the
  // file name added, as in: Damaged style file: too many effects ("a.vsy").
  try {
    return MakeStyleEffects(*ParseStyle(*bytes));
  } catch (const EVistrelError& e) {
    throw EStyleFileError(rtl::Format("%s (\"%s\")", e.what(), fileName.c_str()));
  }
}

void ReplaceStyleEffects(TdtpEffectShape& shape, std::vector<std::unique_ptr<TdtpEffect>> effects) {
  // Runs from the last index down, so a deletion does not shift the effects still to be visited.
  // With a transparent effect, A and B, index 2 and then 1 are deleted and index 0 stays.
  for (int32_t i = shape.GetEffectCount(); i-- > 0;)
    if (!IsHiddenEffect(*shape.GetEffects(i))) shape.EffectDelete(i);
  for (std::unique_ptr<TdtpEffect>& effect : effects) {
    // The move empties the unique_ptr, so the plain pointer is taken first; the shape owns the
    // effect by the time Update is called.
    TdtpEffect* added = effect.get();
    shape.EffectAdd(std::move(effect));
    added->Update();
  }
  // Once for the whole exchange, after the last effect is in.
  shape.Regenerate();
}

void LoadStyleOnto(TdtpEffectShape& shape, const std::string& fileName) {
  // Read before the undo step opens, so a refused file leaves no empty step behind.
  std::vector<std::unique_ptr<TdtpEffect>> effects = ReadStyleFile(fileName);
  IdtpShapeDocument* doc = shape.GetDocument();
  // A shape outside a document has nowhere to record undo, and its effects are replaced directly.
  if (!doc) return ReplaceStyleEffects(shape, std::move(effects));
  rtl::TPairedCall<IdtpShapeDocument, &IdtpShapeDocument::BeginUndo, &IdtpShapeDocument::EndUndo> step(*doc);
  ReplaceStyleEffects(shape, std::move(effects));
}

}  // namespace vistrel::editors

namespace vistrel::editors {

void SavePreviewJpeg(const gr32::TBitmap32* picture, int32_t curb, const std::string& fileName) {
  constexpr int32_t side = 100;
  gr32::TBitmap32 white(side, side);
  for (int32_t y = 0; y < side; ++y) {
    gr32::TColor32* row = white.GetScanLine(y);
    for (int32_t x = 0; x < side; ++x) {
      // Skips the border of curb pixels: with curb 1, target (0,0) takes source (1,1) and (99,99)
      // takes (100,100).
      const int32_t sx = x + curb, sy = y + curb;
      // Places outside the picture stay at alpha 0 and so come out white.
      gr32::TColor32 c = 0;
      if (picture && sx >= 0 && sy >= 0 && sx < picture->GetWidth() && sy < picture->GetHeight())
        c = picture->GetScanLine(sy)[sx];
      const uint32_t a = c >> 24;
      // Mixes one channel with white by alpha: 200 at alpha 128 gives (200 * 128 + 255 * 127) /
      // 255 = 227. Alpha 0 gives 255, and alpha 255 the channel unchanged.
      auto over = [&](int shift) { return ((((c >> shift) & 0xFF) * a + 255 * (255 - a)) / 255) << shift; };
      row[x] = 0xFF000000u | over(16) | over(8) | over(0);
    }
  }
  imaging::TIEBitmap preview;
  Bitmap32ToIEBitmap(white, preview);
  // The JPEG is finished in memory before the writer is made, so a failed encoding never reaches
  // the target file.
  rtl::TMemoryStream jpeg;
  imaging::TIOParams params;
  params.JpegQuality = 90;
  imaging::SaveImageToStream(jpeg, preview, imaging::TIOFileType::ioJPEG, params);
  rtl::TSafeFileWriter writer(fileName);
  writer.Stream().WriteBuffer(jpeg.Memory(), jpeg.GetSize());
  writer.Commit();
}

// Everything that changes for the preview (place, sample picture, text, dropped effects) changes
// on the copy; the focused shape is only read. An exception from the export or from either file
// goes on to the caller, and the later steps are then not reported.
void SaveStyle(TdtpShape& focused, const std::string& fileName, const std::function<void(int32_t)>& progress,
               const std::string& samplePicture) {
  auto report = [&](int32_t step) {
    if (progress) progress(step);
  };
  TScratchPage scratch;
  std::unique_ptr<TdtpShape> owned = ShapeClassByName(focused.ClassName())->Create();
  // ShapeAdd takes the owning pointer, so the later steps reach the copy through this one.
  TdtpShape* copy = owned.get();
  report(1);
  scratch.Document().ShapeAdd(std::move(owned));
  report(2);
  copy->SetAsBinaryString(focused.GetAsBinaryString());
  report(3);
  // A square of 100 in the middle of the 130 wide page, with a margin of 15 on each side for
  // effects that reach beyond the shape.
  copy->SetDocRect({15, 15, 115, 115});
  if (auto* crop = dynamic_cast<TdtpCropBitmap*>(copy);
      crop && !samplePicture.empty() && rtl::FileExists(samplePicture)) {
    try {
      crop->LoadPictureFile(samplePicture, 130, 130, 150);
      TdtpResourceAccess access(*crop->GetImage());
      // The crop taken over from the user's picture does not fit the sample, so it is set to the
      // whole bitmap.
      if (const gr32::TBitmap32* bitmap = crop->GetImage()->GetBitmap())
        crop->SetCropRect(bitmap->GetClipRect());
    } catch (const EVistrelError&) {
      // A damaged sample leaves the user's own picture in the preview.
    }
  }
  report(4);
  if (auto* text = dynamic_cast<TdtpPolygonText*>(copy)) {
    // A memo has auto size off while its text and font are set, other texts have it on; afterwards
    // it is on for both.
    const bool memo = dynamic_cast<TdtpPolygonMemo*>(copy) != nullptr;
    text->SetAutoSize(!memo);
    text->SetText(u"Aa");
    text->SetFontName("Tahoma");
    text->SetFontHeightPts(275);
    text->SetBold(true);
    text->SetAutoSize(true);
    text->SetDocRect(memo ? TFloatRect{5, 5, 115, 115} : TFloatRect{5, 5, 125, 125});
  }
  std::string text;
  if (auto* shape = dynamic_cast<TdtpEffectShape*>(copy)) {
    // The preview shows the look the file keeps.
    for (int32_t i = shape->GetEffectCount(); i-- > 0;)
      if (IsHiddenEffect(*shape->GetEffects(i)) || shape->GetEffects(i)->InheritsFrom(TdtpCMYKEffect::StaticClass()))
        shape->EffectDelete(i);
    text = StyleTextOf(*shape);
  } else {
    // A shape that cannot carry effects still gets a file, whose root holds no "Effect" element.
    text = StyleTextOf(*std::make_unique<TdtpEffectShape>());
  }
  const std::unique_ptr<gr32::TBitmap32> picture = scratch.Export();
  report(5);
  // The preview goes first, so a failure there means no style file is written.
  SavePreviewJpeg(picture.get(), 1, WithFileExtension(fileName, ".jpg"));
  report(6);
  WriteStyleFile(text, fileName);
  // The work is done by now; these reports just run the progress on to 9.
  for (int32_t step : {7, 8, 9}) report(step);
}

}  // namespace vistrel::editors
