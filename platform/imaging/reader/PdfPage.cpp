// The first page of a PDF document through poppler, drawn by cairo at the resolution asked for on
// a transparent sheet, as pdftocairo draws it.
#include <cairo.h>
#include <poppler.h>

#include <cmath>
#include <memory>

#include "platform/imaging/reader/PictureReader.h"

namespace vistrel::picturereader {

namespace {

// PDF's own limit of a page: 14400 units (200 inches) a side.
constexpr double kMaxPagePoints = 14400;

template <class T, void (*Free)(T*)>
struct TFree {
  void operator()(T* p) const { Free(p); }
};
void unref(void* p) { g_object_unref(p); }
using TObject = std::unique_ptr<void, TFree<void, unref>>;
using TSurface = std::unique_ptr<cairo_surface_t, TFree<cairo_surface_t, cairo_surface_destroy>>;
using TCairo = std::unique_ptr<cairo_t, TFree<cairo_t, cairo_destroy>>;
using TBytes = std::unique_ptr<GBytes, TFree<GBytes, g_bytes_unref>>;

void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

TReaderPicture ReadPdf(const uint8_t* data, size_t size, int32_t dpi) {
  g_log_set_default_handler(quiet, nullptr);
  const TBytes bytes(g_bytes_new_static(data, size));
  GError* error = nullptr;
  PopplerDocument* doc = poppler_document_new_from_bytes(bytes.get(), nullptr, &error);
  const TObject heldDoc(doc);
  if (!doc) {
    const bool locked = error && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
    if (error) g_error_free(error);
    throw TReaderError(locked ? "The PDF document is protected by a password" : "Damaged PDF document");
  }
  if (poppler_document_get_n_pages(doc) < 1) throw TReaderError("The PDF document has no page");
  PopplerPage* page = poppler_document_get_page(doc, 0);
  const TObject heldPage(page);
  if (!page) throw TReaderError("Damaged PDF document");
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  if (!(width >= 1 && height >= 1) || width > kMaxPagePoints || height > kMaxPagePoints)
    throw TReaderError("The PDF document's page size is not valid");
  const double resolution = FittingDpi(width, height, dpi);
  const double scale = resolution / 72.0;
  const auto w = static_cast<uint32_t>(std::ceil(width * scale - 1e-6));
  const auto h = static_cast<uint32_t>(std::ceil(height * scale - 1e-6));
  CheckPictureSize(w, h);
  TReaderPicture picture;
  // Drawn straight into the answer, whose fresh memory is the transparent sheet.
  uint8_t* pixels = PixelRoom(picture, w, h, 4);
  const TSurface surface(cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, static_cast<int>(w),
                                                             static_cast<int>(h), static_cast<int>(w * 4)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) throw TReaderError("Not enough memory for the picture");
  {
    const TCairo cr(cairo_create(surface.get()));
    cairo_scale(cr.get(), scale, scale);
    poppler_page_render(page, cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) throw TReaderError("Damaged PDF document");
  }
  cairo_surface_flush(surface.get());
  picture.Alpha = true;
  picture.DpiX = picture.DpiY = static_cast<int32_t>(std::lround(resolution));
  // cairo's pixels are native 0xAARRGGBB words, premultiplied: B, G, R, A bytes here, made straight
  // by the codec.
  picture.Premultiplied = true;
  return picture;
}

}  // namespace

}  // namespace vistrel::picturereader

using namespace vistrel::picturereader;

extern "C" const TPictureReaderModule VISTREL_PICTURE_READER_ENTRY(pdf){
    [](const TReaderRequest& r) { return ReadPdf(r.Data, r.Size, r.Dpi); }};
