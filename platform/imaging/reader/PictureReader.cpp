// vistrel-picture-reader: reads one picture of a kind whose library may crash or loop on a damaged
// file, for the program that started it (platform/imaging/PictureReaderAnswer.h).
#include "platform/imaging/reader/PictureReader.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/imaging/PictureReaderAnswer.h"
#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/ProgramModules.h"

namespace vistrel::picturereader {

void CheckPictureSize(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width > static_cast<uint64_t>(imaging::kMaxImageSide) ||
      height > static_cast<uint64_t>(imaging::kMaxImageSide) ||
      width * height > static_cast<uint64_t>(imaging::kMaxImagePixels))
    throw TReaderError("Picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
}

double FittingDpi(double widthPt, double heightPt, int32_t dpi) {
  const double longest = std::max(widthPt, heightPt);
  return std::min<double>(dpi, longest > 0 ? imaging::kMaxRenderedSide * 72.0 / longest : dpi);
}

uint8_t* PixelRoom(TReaderPicture& picture, uint32_t width, uint32_t height, uint32_t channels) {
  CheckPictureSize(width, height);
  const size_t bytes = size_t{width} * height * channels;
  if (picture.Pixels || imaging::kPictureAnswerPixelsAt + bytes > imaging::kMaxPictureAnswer) ::_exit(2);
  // Faulted in at once: tens of thousands of first touches, one page each, cost far more.
  void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, imaging::kPictureAnswerFd,
                      static_cast<off_t>(imaging::kPictureAnswerPixelsAt));
  if (room == MAP_FAILED) throw TReaderError("Not enough memory for the picture");
  picture.Width = width, picture.Height = height, picture.Channels = channels;
  picture.Pixels = static_cast<uint8_t*>(room);
  return picture.Pixels;
}

namespace {

// The memory a reader may take beyond what it has at start: its file several times over and the
// largest picture the bounds let through.
constexpr uint64_t kRoom = uint64_t{3} << 30;
constexpr size_t kMaxFileBytes = size_t{1} << 30;

void writeAll(std::string_view bytes, off_t at) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(imaging::kPictureAnswerFd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ::_exit(4);
    bytes.remove_prefix(static_cast<size_t>(n));
    at += n;
  }
}

void putHeader(std::string& out, const char* tag, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  out.assign(tag, 4);
  for (uint32_t v : {a, b, c, d, e}) out.append(reinterpret_cast<const char*>(&v), 4);
}

// The file's bytes: standard input is the memory file the parent wrote them into, mapped here with
// no copy. Private: a library that writes into its input writes into its own copy of the page.
std::pair<const uint8_t*, size_t> mapInput() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > kMaxFileBytes)
    ::_exit(5);
  const auto size = static_cast<size_t>(st.st_size);
  static const uint8_t kNone = 0;
  if (size == 0) return {&kNone, 0};  // the library's own answer to an empty file
  void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, STDIN_FILENO, 0);
  if (bytes == MAP_FAILED) ::_exit(5);
  return {static_cast<const uint8_t*>(bytes), size};
}

// The kind's module, beside this program. The kind is matched against our own table first.
const TPictureReaderModule& loadModule(std::string_view kind) {
#define VISTREL_PICTURE_FAMILY_NAME(family) #family,
  static constexpr std::string_view kFamilies[] = {VISTREL_PICTURE_READER_FAMILIES(VISTREL_PICTURE_FAMILY_NAME)};
#undef VISTREL_PICTURE_FAMILY_NAME
  if (std::find(std::begin(kFamilies), std::end(kFamilies), kind) == std::end(kFamilies)) ::_exit(2);
  std::string path;
  const void* entry = rtl::LoadProgramModule("picture-reader-modules", kind, "vistrel_picture_reader_", path);
  if (!entry) throw TReaderError("The picture reader's module " + path + " cannot be loaded");
  return *static_cast<const TPictureReaderModule*>(entry);
}

}  // namespace
}  // namespace vistrel::picturereader

int main(int argc, char** argv) {
  using namespace vistrel::picturereader;
  if (argc != 7) return 2;
  // It ends with the program that started it, and is of no use to anything else.
  // The program's own deadline comes first; the CPU limit is for a reader whose program was stopped.
  vistrel::rtl::EnterLimitedChild(static_cast<pid_t>(std::atol(argv[3])), std::chrono::seconds(120));
  vistrel::rtl::SilenceChild();
  const int32_t dpi = std::clamp(std::atoi(argv[2]), 1, 2400);
  const auto target = [](const char* text) { return static_cast<uint32_t>(std::clamp(std::atol(text), 0L, 65535L)); };
  std::string header, body;
  try {
    const TPictureReaderModule& module = loadModule(argv[1]);
    // The cap comes after the module is mapped: its room is the reading's alone.
    if (!vistrel::rtl::CapAddressSpace(kRoom)) ::_exit(3);  // no cap, no reading
    const auto [data, size] = mapInput();
    const TReaderRequest request{data, size, dpi, target(argv[4]), target(argv[5]), std::string_view(argv[6]) == "1"};
    const TReaderPicture picture = module.Read(request);
    if (!picture.Png.empty() || !picture.Jpeg.empty()) {
      body = picture.Png.empty() ? picture.Jpeg : picture.Png;
      if (body.size() > vistrel::imaging::kMaxPictureAnswer - vistrel::imaging::kPictureAnswerHeader) ::_exit(2);
      putHeader(header, picture.Png.empty() ? "VJPG" : "VPNG", static_cast<uint32_t>(body.size()), 0, 0, 0, 0);
    } else {
      // The pixels are in the answer already (PixelRoom).
      if (!picture.Pixels || (picture.Channels != 3 && picture.Channels != 4) ||
          (picture.Alpha && picture.Channels != 4) || (picture.Premultiplied && !picture.Alpha))
        ::_exit(2);
      const uint32_t flags = (picture.Alpha ? vistrel::imaging::kPictureAnswerAlpha : 0) |
                             (picture.Channels == 3 ? vistrel::imaging::kPictureAnswerBgr : 0) |
                             (picture.Premultiplied ? vistrel::imaging::kPictureAnswerPremultiplied : 0);
      putHeader(header, "VPIC", picture.Width, picture.Height, flags, static_cast<uint32_t>(picture.DpiX),
                static_cast<uint32_t>(picture.DpiY));
    }
  } catch (const TReaderError& e) {
    std::string message = e.what();
    message.resize(std::min(message.size(), vistrel::imaging::kMaxPictureReason));
    if (message.empty()) message = "The picture cannot be read";
    putHeader(header, "VERR", static_cast<uint32_t>(message.size()), 0, 0, 0, 0);
    body = message;
  } catch (...) {
    ::_exit(2);
  }
  writeAll(body, static_cast<off_t>(vistrel::imaging::kPictureAnswerHeader));
  writeAll(header, 0);
  ::_exit(0);  // no destructors of the libraries' state, no leak check of what they keep
}
