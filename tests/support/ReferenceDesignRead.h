// Reading a design from its bytes as it stood before the design was read in place (the container
// copied, its page stream copied out, the archive inflated through a piece of its own and written
// on): the reference the differential tests hold the shipping reader to, document for document and
// message for message. Test code only.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::reference {

// Inflates one zlib stream into target, 64 KiB of output at a time, until zlib reports its end;
// bytes after that end are ignored. Empty or truncated input throws, and target then keeps what
// was already written.
inline void designInflate(const uint8_t* data, size_t size, rtl::TStream& target) {
  auto damaged = [] { throw app::EDesignFileError("Damaged compressed data"); };
  auto feedPiece = [&](z_stream& z, size_t& offset) {
    // avail_in is a 32-bit count, so input goes in by pieces of at most 1 GiB: 2.5 GiB takes
    // three, the last of 0.5 GiB.
    const size_t piece = std::min<size_t>(size - offset, size_t(1) << 30);
    z.next_in = const_cast<Bytef*>(data + offset);
    z.avail_in = static_cast<uInt>(piece);
    offset += piece;
  };
  z_stream z{};
  if (inflateInit2(&z, 15) != Z_OK) throw rtl::EOutOfResources("Out of memory");
  std::vector<uint8_t> out(size_t(1) << 16);
  size_t offset = 0;
  TsdStoredSizeBound bound(app::MaxDesignArchiveSize);
  int rc = Z_OK;
  try {
    while (rc != Z_STREAM_END) {
      if (z.avail_in == 0) {
        if (offset >= size) damaged();
        feedPiece(z, offset);
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) damaged();
      const int64_t produced = static_cast<int64_t>(out.size() - z.avail_out);
      // Checked before the write, so the piece that breaks the bound never reaches target.
      bound.Feed(out.data(), static_cast<size_t>(produced));
      if (!bound.Fits()) damaged();
      target.WriteBuffer(out.data(), produced);
    }
  } catch (...) {
    // z has no destructor, so its state is freed here too, also when the write to target throws.
    inflateEnd(&z);
    throw;
  }
  inflateEnd(&z);
}

inline app::TDesignForm designReadBytes(TdtpDocument& doc, const uint8_t* data, size_t size, const std::string& name) {
  // Loads every page now, while still inside the try below, so a page that fails to load is
  // reported like any other failure.
  auto readAllPages = [&](app::TDesignForm form) {
    for (int32_t i = 0; i < doc.GetPageCount(); ++i) doc.GetPages(i)->LoadPageAsNeeded();
    return form;
  };
  // A first guess at the inflated size, to spare regrowth: 3 MiB packed reserves 7 MiB, unless the
  // archive limit is lower.
  auto inflatedRoom = [](int64_t packed) { return std::min<int64_t>(2 * packed + (1 << 20), app::MaxDesignArchiveSize); };
  for (int32_t i = 0; i < doc.GetPageCount(); ++i) doc.GetPages(i)->ShapeClear();
  try {
    // Input shorter than four bytes skips the comparison and is tried as bare zlib data.
    if (size >= 4 && std::memcmp(data, "STOR", 4) == 0) {
      TsdStorage container;
      rtl::TBorrowedMemoryStream source(data, static_cast<int64_t>(size));
      container.LoadCopyFromStream(source);
      if (container.StreamExists(app::DesignPageStream)) {
        rtl::TMemoryStream packed, archive;
        container.StreamRead(app::DesignPageStream, packed);
        container.Clear();
        archive.Reserve(inflatedRoom(packed.GetSize()));
        designInflate(packed.Memory(), static_cast<size_t>(packed.GetSize()), archive);
        packed.Clear();
        doc.LoadFromMemoryStream(std::move(archive));
        return readAllPages(app::TDesignForm::dfDesign);
      }
      container.Clear();
      // The container's load has read from source, so the document must start again from the first
      // byte.
      source.SetPosition(0);
      doc.LoadFromStream(source);
      return readAllPages(app::TDesignForm::dfBareArchive);
    }
    rtl::TMemoryStream archive;
    archive.Reserve(inflatedRoom(static_cast<int64_t>(size)));
    designInflate(data, size, archive);
    doc.LoadFromMemoryStream(std::move(archive));
    return readAllPages(app::TDesignForm::dfBareZlib);
  } catch (const EVistrelError& e) {
    // Drops whatever was partly loaded before the error is rethrown with the design's name;
    // exceptions of other types pass without this.
    doc.Clear();
    throw app::EDesignFileError(rtl::Format("Cannot open the design \"%s\": %s", name.c_str(), e.what()));
  }
}

}  // namespace vistrel::reference
