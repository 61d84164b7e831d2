// The first page of a PostScript file through ghostscript's library, an EPS file cut to its
// bounding box, drawn with its transparency by the PNG device into memory.
#include <ghostscript/iapi.h>
#include <ghostscript/ierrors.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/imaging/reader/PictureReader.h"

namespace vistrel::picturereader {

namespace {

int discard(void*, const char*, int length) { return length; }
int noInput(void*, char*, int) { return 0; }

// What the device wrote into the memory file fd.
std::string writtenTo(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > (off_t{1} << 30)) return "";
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  for (size_t got = 0; got < bytes.size();) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  return bytes;
}

// The size in points an EPS file's bounding box gives, or the page of a PostScript file (at most
// A4 or Letter, whichever is larger either way).
void pageSize(const uint8_t* data, size_t size, double& width, double& height) {
  width = 612, height = 842;
  const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, size_t{1} << 20));
  const size_t at = text.find("%%BoundingBox:");
  if (at == std::string_view::npos) return;
  double llx = 0, lly = 0, urx = 0, ury = 0;
  const std::string line(text.substr(at + 14, std::min<size_t>(200, text.size() - at - 14)));
  if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &llx, &lly, &urx, &ury) == 4 && urx > llx && ury > lly) {
    width = urx - llx;
    height = ury - lly;
  }
}

struct TInstance {
  void* Handle = nullptr;
  bool Started = false;
  int Output = -1;
  ~TInstance() {
    if (Handle) {
      if (Started) gsapi_exit(Handle);
      gsapi_delete_instance(Handle);
    }
    if (Output >= 0) ::close(Output);
  }
};

TReaderPicture ReadPostScript(const uint8_t* data, size_t size, int32_t dpi) {
  double width = 0, height = 0;
  pageSize(data, size, width, height);
  if (width > 14400 || height > 14400) throw TReaderError("The PostScript picture's bounding box is not valid");
  const int resolution = std::max(1, static_cast<int>(FittingDpi(width, height, dpi)));
  TInstance gs;
  if (gsapi_new_instance(&gs.Handle, nullptr) < 0) throw TReaderError("Damaged PostScript picture");
  // The device writes to a file by name: a memory file of this process.
  gs.Output = ::memfd_create("page", MFD_CLOEXEC);
  if (gs.Output < 0) throw TReaderError("Damaged PostScript picture");
  gsapi_set_stdio(gs.Handle, noInput, discard, discard);
  gsapi_set_arg_encoding(gs.Handle, GS_ARG_ENCODING_UTF8);
  // The file is this process's standard input, a memory file that can be opened again by name.
  std::vector<std::string> args = {"gs",
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-dNOPROMPT",
                                   "-dEPSCrop",
                                   "-dFirstPage=1",
                                   "-dLastPage=1",
                                   "-dTextAlphaBits=4",
                                   "-dGraphicsAlphaBits=4",
                                   "-sDEVICE=pngalpha",
                                   "-r" + std::to_string(resolution),
                                   "-sOutputFile=/proc/self/fd/" + std::to_string(gs.Output),
                                   "-f",
                                   "/proc/self/fd/0"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  gs.Started = true;
  const int code = gsapi_init_with_args(gs.Handle, static_cast<int>(argv.size()), argv.data());
  if (code < 0 && code != gs_error_Quit) throw TReaderError("Damaged PostScript picture");
  if (gsapi_exit(gs.Handle) < 0) throw TReaderError("Damaged PostScript picture");
  gs.Started = false;
  TReaderPicture picture;
  picture.Png = writtenTo(gs.Output);
  if (picture.Png.empty()) throw TReaderError("The PostScript file draws no page");
  // One page: the device writes one PNG file a page, the first ends where its IEND chunk does.
  const size_t end = picture.Png.find("IEND");
  if (end != std::string::npos && end + 8 < picture.Png.size()) picture.Png.resize(end + 8);
  picture.DpiX = picture.DpiY = resolution;
  return picture;
}

}  // namespace

}  // namespace vistrel::picturereader

using namespace vistrel::picturereader;

extern "C" const TPictureReaderModule VISTREL_PICTURE_READER_ENTRY(ps){
    [](const TReaderRequest& r) { return ReadPostScript(r.Data, r.Size, r.Dpi); }};
