#include "platform/imaging/ReaderCodecs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PictureReaderAnswer.h"
#include "platform/imaging/PngCodec.h"
#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/ContentFolder.h"
#include "platform/rtl/PixelMemory.h"

extern char** environ;

namespace vistrel::imaging {
namespace {

std::atomic<int64_t> readerTimeoutMs{20000};

bool startsWith(const uint8_t* head, size_t size, std::string_view s) {
  return size >= s.size() && std::memcmp(head, s.data(), s.size()) == 0;
}
bool at(const uint8_t* head, size_t size, size_t offset, std::string_view s) {
  return size >= offset + s.size() && std::memcmp(head + offset, s.data(), s.size()) == 0;
}

// A PDF file may have some bytes before its header; readers look in the first kilobyte.
bool isPdf(const uint8_t* head, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(head), std::min<size_t>(size, 1024));
  return text.find("%PDF-") != std::string_view::npos;
}
// PostScript, EPS, and EPS with a DOS binary header (and its preview).
bool isPostScript(const uint8_t* head, size_t size) {
  return startsWith(head, size, "%!") || startsWith(head, size, "\xC5\xD0\xD3\xC6");
}
bool isDicom(const uint8_t* head, size_t size) { return at(head, size, 128, "DICM"); }
bool isJxr(const uint8_t* head, size_t size) { return startsWith(head, size, "II\xBC\x01"); }
// The raw files that say what they are at once: Canon's CRW and CR2, Fuji's RAF, Sigma's X3F,
// Minolta's MRW, Olympus's ORF. The raw files that are plain TIFF inside (NEF, PEF, DCR, SRF, SR2)
// cannot be told from a TIFF picture by their first bytes.
bool isCameraRaw(const uint8_t* head, size_t size) {
  using namespace std::literals;
  return at(head, size, 6, "HEAPCCDR"sv) || (startsWith(head, size, "II*\0"sv) && at(head, size, 8, "CR\x02"sv)) ||
         startsWith(head, size, "FUJIFILM"sv) || startsWith(head, size, "FOVb"sv) || startsWith(head, size, "\0MRM"sv) ||
         startsWith(head, size, "IIRO"sv) || startsWith(head, size, "IIRS"sv) || startsWith(head, size, "MMOR"sv);
}

uint32_t le32(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A descriptor closed when it goes.
class TFd {
 public:
  explicit TFd(int fd) : FFd(fd) {}
  TFd(TFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TFd& operator=(TFd&&) = delete;
  ~TFd() {
    if (FFd >= 0) ::close(FFd);
  }
  int operator*() const { return FFd; }

 private:
  int FFd;
};

// A memory file holding bytes, or none.
int memoryFile(const char* name, const uint8_t* data, size_t size) {
  const int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

bool readAt(int fd, void* into, size_t size, size_t at) {
  auto* p = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n, at += static_cast<size_t>(n), size -= static_cast<size_t>(n);
  }
  return true;
}

struct TAnswer {
  TFd File;
  // Sealed against writes too once the reader had ended: no process left can change it, so its
  // pages may serve as the picture's own.
  bool Settled = false;
};

// Runs the reader on the file's bytes, which it reads from its standard input (a memory file).
// It answers into a memory file of the largest answer's size, sealed so it can neither grow nor
// shrink: what it may write is bounded, and reading the answer back never faults. Returns that
// file once the reader has ended well; an answer that is not whole, or none, is damaged.
TAnswer runReader(const char* kind, const uint8_t* data, size_t size, int32_t dpi, int32_t targetWidth,
              int32_t targetHeight, bool preview, const std::string& damaged) {
  const std::string reader = PictureReaderPath();
  if (reader.empty()) throw EImageError("The picture reader vistrel-picture-reader is missing");
  const TFd input(memoryFile("vistrel-picture", data, size));
  if (*input < 0) throw EImageError("Not enough memory for the picture");
  TFd answer(::memfd_create("vistrel-picture-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (*answer < 0 || ::ftruncate(*answer, static_cast<off_t>(kMaxPictureAnswer)) != 0 ||
      ::fcntl(*answer, F_ADD_SEALS, F_SEAL_GROW | F_SEAL_SHRINK) != 0)
    throw EImageError(damaged);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, *input, STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, *answer, kPictureAnswerFd);
  const std::string dpiText = std::to_string(dpi), parent = std::to_string(::getpid());
  const std::string widthText = std::to_string(std::max(targetWidth, 0)),
                    heightText = std::to_string(std::max(targetHeight, 0));
  char* argv[] = {const_cast<char*>(reader.c_str()),   const_cast<char*>(kind),
                  const_cast<char*>(dpiText.c_str()),  const_cast<char*>(parent.c_str()),
                  const_cast<char*>(widthText.c_str()), const_cast<char*>(heightText.c_str()),
                  const_cast<char*>(preview ? "1" : "0"),  nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, reader.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw EImageError("The picture reader vistrel-picture-reader cannot be started");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readerTimeoutMs.load());
  if (!rtl::AwaitChild(pid, deadline)) throw EImageError(damaged);
  // Refused while any process still maps the answer writable (a child the reader left behind);
  // such an answer is copied out as before.
  const bool settled = ::fcntl(*answer, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  return {std::move(answer), settled};
}

// A row of premultiplied B, G, R, A made straight, as cairo does when it writes a PNG: each colour
// (c * 255 + a / 2) / a, at most 255; a clear pixel black. The division is n * reciprocal[a] >> 24,
// exact for every n below 2^16.
void straightRow(const uint8_t* in, uint8_t* out, uint8_t* alpha, uint32_t width) {
  static const std::array<uint64_t, 256> reciprocal = [] {
    std::array<uint64_t, 256> r{};
    for (uint64_t a = 1; a < 256; ++a) r[a] = ((uint64_t{1} << 24) + a - 1) / a;
    return r;
  }();
  for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
    const uint32_t a = in[3];
    alpha[x] = static_cast<uint8_t>(a);
    if (a == 255) {
      out[0] = in[0], out[1] = in[1], out[2] = in[2];
    } else if (a == 0) {
      out[0] = out[1] = out[2] = 0;
    } else {
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(std::min<uint64_t>(255, ((in[c] * 255u + a / 2) * reciprocal[a]) >> 24));
    }
  }
}

class TReaderCodec final : public TImageCodec {
 public:
  TReaderCodec(TIOFileType type, const char* kind, const char* damaged, bool (*detect)(const uint8_t*, size_t))
      : FType(type), FKind(kind), FDamaged(damaged), FDetect(detect) {}

  TIOFileType GetFileType() const override { return FType; }
  bool Detect(const uint8_t* head, size_t size) const override { return FDetect(head, size); }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    const int32_t dpi = params.RenderDpi > 0 ? std::min(params.RenderDpi, 2400) : 300;
    // A wanted size only where the caller lets the decoder scale, as for a JPEG.
    const bool scaled = params.JpegScale == TJpegScale::jsAutoCalc;
    const TAnswer answer = runReader(FKind, data, size, dpi, scaled ? params.TargetWidth : 0,
                                     scaled ? params.TargetHeight : 0, scaled && params.PreviewWillDo, FDamaged);
    const int fd = *answer.File;
    char head[kPictureAnswerHeader];
    if (!readAt(fd, head, sizeof head, 0)) throw EImageError(FDamaged);
    constexpr size_t kMaxBody = kMaxPictureAnswer - kPictureAnswerHeader;
    if (std::memcmp(head, "VERR", 4) == 0) {
      const size_t length = le32(head + 4);
      std::string message(std::min(length, kMaxPictureReason), '\0');
      if (length == 0 || length > kMaxPictureReason || !readAt(fd, message.data(), length, kPictureAnswerHeader))
        throw EImageError(FDamaged);
      throw EImageError(message);
    }
    const bool png = std::memcmp(head, "VPNG", 4) == 0;
    if (png || std::memcmp(head, "VJPG", 4) == 0) {
      // A page ghostscript drew, with its transparency, as PNG; a camera's own JPEG preview.
      const TImageCodec& codec = png ? PngCodec() : JpegCodec();
      const size_t length = le32(head + 4);
      if (length == 0 || length > kMaxBody) throw EImageError(FDamaged);
      std::vector<uint8_t> file(length);
      if (!readAt(fd, file.data(), length, kPictureAnswerHeader) || !codec.Detect(file.data(), length))
        throw EImageError(FDamaged);
      codec.Load(file.data(), length, bitmap, params);
      params.IccProfile.clear();
      return;
    }
    if (std::memcmp(head, "VPIC", 4) != 0) throw EImageError(FDamaged);
    const uint32_t w = le32(head + 4), h = le32(head + 8), flags = le32(head + 12);
    const auto dpiX = static_cast<int32_t>(le32(head + 16)), dpiY = static_cast<int32_t>(le32(head + 20));
    const bool alpha = flags & kPictureAnswerAlpha, bgr = flags & kPictureAnswerBgr;
    const bool premultiplied = flags & kPictureAnswerPremultiplied;
    if ((flags & ~(kPictureAnswerAlpha | kPictureAnswerBgr | kPictureAnswerPremultiplied)) != 0 || (alpha && bgr) ||
        (premultiplied && !alpha))
      throw EImageError(FDamaged);
    CheckImageSize(w, h);
    const size_t channels = bgr ? 3 : 4;
    if (w == 0 || h == 0 || size_t{w} * h * channels > kMaxPictureAnswer - kPictureAnswerPixelsAt)
      throw EImageError(FDamaged);
    const size_t rowBytes = size_t{w} * channels;
    if (bgr && answer.Settled) {
      // The bitmap's own rows, one after another, are the answer's: its pages become the bitmap's,
      // with no copy and no fresh memory to fault in. Private: a change to the picture is its own.
      void* rows = ::mmap(nullptr, rowBytes * h, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd,
                          static_cast<off_t>(kPictureAnswerPixelsAt));
      if (rows == MAP_FAILED) throw EImageError("Not enough memory for a picture of " + std::to_string(w) + " x " +
                                                std::to_string(h));
#ifdef MADV_POPULATE_READ
      ::madvise(rows, rowBytes * h, MADV_POPULATE_READ);
#endif
      bitmap.AdoptPixels(static_cast<int32_t>(w), static_cast<int32_t>(h), rtl::TPixelBlock{rows, rowBytes * h});
    } else if (bgr) {
      bitmap.AllocateForOverwrite(static_cast<int32_t>(w), static_cast<int32_t>(h));
      if (!readAt(fd, bitmap.Pixels(), rowBytes * h, kPictureAnswerPixelsAt)) {
        bitmap.Clear();
        throw EImageError(FDamaged);
      }
    } else {
      bitmap.AllocateForOverwrite(static_cast<int32_t>(w), static_cast<int32_t>(h));
      if (alpha) bitmap.FillAlphaChannel(255);
      // Read a band at a time, small enough to stay in the cache while it is spread.
      const uint32_t band = std::max<uint32_t>(1, static_cast<uint32_t>((size_t{1} << 20) / rowBytes));
      std::vector<uint8_t> rows(rowBytes * std::min(band, h));
      for (uint32_t y0 = 0; y0 < h; y0 += band) {
        const uint32_t n = std::min(band, h - y0);
        if (!readAt(fd, rows.data(), rowBytes * n, kPictureAnswerPixelsAt + rowBytes * y0)) {
          bitmap.Clear();
          throw EImageError(FDamaged);
        }
        for (uint32_t y = y0; y < y0 + n; ++y) {
          uint8_t* out = bitmap.ScanLine(static_cast<int32_t>(y));
          uint8_t* a = alpha ? bitmap.AlphaScanLine(static_cast<int32_t>(y)) : nullptr;
          const uint8_t* in = rows.data() + (y - y0) * rowBytes;
          if (premultiplied)
            straightRow(in, out, a, w);
          else
            for (uint32_t x = 0; x < w; ++x, in += 4, out += 3) {
              out[0] = in[0], out[1] = in[1], out[2] = in[2];
              if (a) a[x] = in[3];
            }
        }
      }
    }
    SetLoadedPicture(params, bitmap, static_cast<int32_t>(w), static_cast<int32_t>(h), std::max(dpiX, 0),
                     std::max(dpiY, 0));
  }

  bool CanSave() const override { return false; }
  void Save(rtl::TStream&, const TIEBitmap&, const TIOParams&) const override {
    throw EImageError("Cannot save pictures of this type");
  }

 private:
  TIOFileType FType;
  const char* FKind;
  const char* FDamaged;
  bool (*FDetect)(const uint8_t*, size_t);
};

}  // namespace

const TImageCodec& PdfCodec() {
  static const TReaderCodec codec(TIOFileType::ioPDF, "pdf", "Damaged PDF document", isPdf);
  return codec;
}
const TImageCodec& PostScriptCodec() {
  static const TReaderCodec codec(TIOFileType::ioPS, "ps", "Damaged PostScript picture", isPostScript);
  return codec;
}
const TImageCodec& DicomCodec() {
  static const TReaderCodec codec(TIOFileType::ioDICOM, "dicom", "Damaged DICOM picture", isDicom);
  return codec;
}
const TImageCodec& JxrCodec() {
  static const TReaderCodec codec(TIOFileType::ioJXR, "jxr", "Damaged JPEG XR picture", isJxr);
  return codec;
}
const TImageCodec& CameraRawCodec() {
  static const TReaderCodec codec(TIOFileType::ioRAW, "raw", "Damaged camera raw picture", isCameraRaw);
  return codec;
}

void SetPictureReaderTimeout(std::chrono::milliseconds timeout) { readerTimeoutMs.store(timeout.count()); }

std::string PictureReaderPath() {
  namespace fs = std::filesystem;
  const fs::path exe(rtl::ExecutableFolder());
  std::error_code ec;
  for (const fs::path& candidate : {exe / kPictureReaderName, exe.parent_path().parent_path() / kPictureReaderName,
                                    exe.parent_path().parent_path() / "libexec" / "vistrel" / kPictureReaderName})
    if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate, ec))
      return candidate.lexically_normal().string();
  return "";
}

}  // namespace vistrel::imaging
