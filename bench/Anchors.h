// The anchor libraries' side of benchmarks that more than one program runs: what the library
// itself does, set up once here so that each comparison measures the same thing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <jpeglib.h>

#include "docengine/raster/dtpTransform.h"

#ifdef PIXMAN_VERSION_MAJOR
// pixman maps target pixels to source pixels: the inverse of our transform, in 16.16 fixed point.
inline void SetPixmanTransform(pixman_image_t* source, vistrel::TdtpTransform transform) {
  transform.Invert();
  const vistrel::TdtpMatrix& m = transform.GetMatrix();
  pixman_transform_t pt;
  pixman_transform_init_identity(&pt);
  pt.matrix[0][0] = pixman_double_to_fixed(m.A);
  pt.matrix[0][1] = pixman_double_to_fixed(m.C);
  pt.matrix[0][2] = pixman_double_to_fixed(m.E);
  pt.matrix[1][0] = pixman_double_to_fixed(m.B);
  pt.matrix[1][1] = pixman_double_to_fixed(m.D);
  pt.matrix[1][2] = pixman_double_to_fixed(m.F);
  pixman_image_set_transform(source, &pt);
  pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}
#endif

// libjpeg-turbo's own decode of size bytes at file into BGR rows of width pixels.
inline void DecodeWithLibjpeg(const uint8_t* file, size_t size, uint8_t* pixels, int32_t width) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file, static_cast<unsigned long>(size));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pixels + static_cast<size_t>(d.output_scanline) * width * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}

inline void DecodeWithLibjpeg(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels, int32_t width) {
  DecodeWithLibjpeg(file.data(), file.size(), pixels.data(), width);
}
