#include "platform/imaging/ReaderCodecs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/PictureReaderAnswer.h"
#include "platform/imaging/PngCodec.h"
#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/ContentFolder.h"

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

// Runs the reader on the file's bytes, which it reads from its standard input (a memory file);
// it answers on its descriptor 3. An answer that is not whole, or none, is damaged.
std::string runReader(const char* kind, const uint8_t* data, size_t size, int32_t dpi, int32_t targetWidth,
                      int32_t targetHeight, const std::string& damaged) {
  const std::string reader = PictureReaderPath();
  if (reader.empty()) throw EImageError("The picture reader vistrel-picture-reader is missing");
  const int input = ::memfd_create("vistrel-picture", MFD_CLOEXEC);
  if (input < 0) throw EImageError(damaged);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(input, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(input);
      throw EImageError("Not enough memory for the picture");
    }
    done += static_cast<size_t>(n);
  }
  ::lseek(input, 0, SEEK_SET);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ::close(input);
    throw EImageError(damaged);
  }
  // A page's pixels are tens of megabytes: a larger pipe takes them in fewer turns of both sides.
  ::fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], kPictureAnswerFd);
  const std::string dpiText = std::to_string(dpi), parent = std::to_string(::getpid());
  const std::string widthText = std::to_string(std::max(targetWidth, 0)),
                    heightText = std::to_string(std::max(targetHeight, 0));
  char* argv[] = {const_cast<char*>(reader.c_str()),   const_cast<char*>(kind),
                  const_cast<char*>(dpiText.c_str()),  const_cast<char*>(parent.c_str()),
                  const_cast<char*>(widthText.c_str()), const_cast<char*>(heightText.c_str()),
                  nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, reader.c_str(), &actions, nullptr, argv, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  ::close(input);
  if (spawned != 0) {
    ::close(fds[0]);
    throw EImageError("The picture reader vistrel-picture-reader cannot be started");
  }
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(readerTimeoutMs.load());
  // A picture's header says how many bytes of pixels follow, within the picture bounds; other
  // answers come as they come (1). The answer is checked whole afterwards.
  const auto expected = [](const std::string& head) -> size_t {
    if (head.size() < 4) return 0;
    if (head.compare(0, 4, "VPIC") != 0) return 1;
    if (head.size() < kPictureAnswerHeader) return 0;
    const uint64_t w = le32(head.data() + 4), h = le32(head.data() + 8);
    if (w == 0 || h == 0 || w > uint64_t{kMaxImageSide} || h > uint64_t{kMaxImageSide} ||
        w * h > static_cast<uint64_t>(kMaxImagePixels))
      return 1;
    return kPictureAnswerHeader + static_cast<size_t>(w * h * 4);
  };
  if (!rtl::CollectChildAnswer(pid, fds[0], kMaxPictureAnswer, deadline, answer, expected))
    throw EImageError(damaged);
  return answer;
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
    const std::string answer = runReader(FKind, data, size, dpi, scaled ? params.TargetWidth : 0,
                                         scaled ? params.TargetHeight : 0, FDamaged);
    if (answer.size() < kPictureAnswerHeader) throw EImageError(FDamaged);
    const char* p = answer.data();
    if (std::memcmp(p, "VERR", 4) == 0) {
      const size_t length = le32(p + 4);
      if (length == 0 || length > kMaxPictureReason || answer.size() != kPictureAnswerHeader + length)
        throw EImageError(FDamaged);
      throw EImageError(answer.substr(kPictureAnswerHeader));
    }
    if (std::memcmp(p, "VPNG", 4) == 0) {
      // A page ghostscript drew, with its transparency, as PNG.
      const auto* png = reinterpret_cast<const uint8_t*>(p + kPictureAnswerHeader);
      const size_t length = answer.size() - kPictureAnswerHeader;
      if (!PngCodec().Detect(png, length)) throw EImageError(FDamaged);
      PngCodec().Load(png, length, bitmap, params);
      params.IccProfile.clear();
      return;
    }
    if (std::memcmp(p, "VPIC", 4) != 0) throw EImageError(FDamaged);
    const uint32_t w = le32(p + 4), h = le32(p + 8), flags = le32(p + 12);
    const auto dpiX = static_cast<int32_t>(le32(p + 16)), dpiY = static_cast<int32_t>(le32(p + 20));
    CheckImageSize(w, h);
    if (w == 0 || h == 0 || answer.size() != kPictureAnswerHeader + size_t{w} * h * 4) throw EImageError(FDamaged);
    bitmap.Allocate(static_cast<int32_t>(w), static_cast<int32_t>(h));
    const bool alpha = flags & kPictureAnswerAlpha;
    if (alpha) bitmap.FillAlphaChannel(255);
    const auto* bgra = reinterpret_cast<const uint8_t*>(p + kPictureAnswerHeader);
    for (uint32_t y = 0; y < h; ++y) {
      uint8_t* out = bitmap.ScanLine(static_cast<int32_t>(y));
      uint8_t* a = alpha ? bitmap.AlphaScanLine(static_cast<int32_t>(y)) : nullptr;
      const uint8_t* in = bgra + size_t{y} * w * 4;
      for (uint32_t x = 0; x < w; ++x, in += 4, out += 3) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
        if (a) a[x] = in[3];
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
