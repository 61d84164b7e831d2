/*
 * Turns a document page into a CMYK TIFF or JPEG, in process or by preparing the input and
 * arguments for an external tool. In process, MakeBlackInkLink first bakes two ICC profiles into
 * one link file, then ExportCmykPicture pulls the page row by row through the band renderer, the
 * colour transform and one of two writers. The tool route goes through RenderCmykInputs and
 * CmykToolArguments, and CmykToolOutcome judges the result. Temporary files live in marked work
 * folders, so that ones left behind can be recognised and removed later.
 */
#include "printing/cmyk/CmykExport.h"

#include <fcntl.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/imaging/IccHeader.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/LibTiff.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "printing/cmyk/IccProfiles.h"
#include "printing/export/ExportImage.h"
#include "printing/export/ExportWriters.h"

namespace vistrel::printing {

namespace {

// Swallows Little CMS's messages; a failure still shows as a null handle or a false return, which
// the callers check.
void silentCms(cmsContext, cmsUInt32Number, const char*) {}

// Every node of the link through the two profiles, but pure black, which gets black ink alone.
int sampleBlackInk(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
  // Black falls exactly on the grid's first node, so it is met without interpolation. Nodes lie
  // 255 / 32, about 8 levels of an 8-bit channel, apart, so a near-black such as (4, 4, 4) comes
  // out about halfway between this node and the next grey one.
  if (in[0] == 0 && in[1] == 0 && in[2] == 0) {
    out[0] = out[1] = out[2] = 0;
    out[3] = 0xFFFF;
    return TRUE;
  }
  cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), in, out, 1);
  return TRUE;
}

}  // namespace

bool MakeBlackInkLink(const std::string& rgbProfile, const std::string& cmykProfile, int32_t intent,
                      bool blackPoint, const std::string& linkFile) {
  if (intent < 0 || intent > 3) return false;
  const std::vector<uint8_t> rgbBytes = ReadProfileFile(rgbProfile), cmykBytes = ReadProfileFile(cmykProfile);
  if (rgbBytes.empty() || cmykBytes.empty()) return false;
  struct TParts {
    cmsContext Context = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE Rgb = nullptr, Cmyk = nullptr, Link = nullptr;
    cmsHTRANSFORM Transform = nullptr;
    cmsPipeline* Pipeline = nullptr;
    // Lets every early return leave a partly filled set. The context goes last, because everything
    // else was made in it.
    ~TParts() {
      if (Pipeline) cmsPipelineFree(Pipeline);
      if (Transform) cmsDeleteTransform(Transform);
      if (Link) cmsCloseProfile(Link);
      if (Cmyk) cmsCloseProfile(Cmyk);
      if (Rgb) cmsCloseProfile(Rgb);
      if (Context) cmsDeleteContext(Context);
    }
  } p;
  if (!p.Context) return false;
  cmsSetLogErrorHandlerTHR(p.Context, silentCms);
  p.Rgb = cmsOpenProfileFromMemTHR(p.Context, rgbBytes.data(), cmsUInt32Number(rgbBytes.size()));
  p.Cmyk = cmsOpenProfileFromMemTHR(p.Context, cmykBytes.data(), cmsUInt32Number(cmykBytes.size()));
  // The grid below counts on 3 channels in and 4 out, so profiles that open but are of another
  // colour space, or are swapped, are turned away here.
  if (!p.Rgb || !p.Cmyk || imaging::ReadIccHeader(rgbBytes).ColourSpace != cmsSigRgbData ||
      imaging::ReadIccHeader(cmykBytes).ColourSpace != cmsSigCmykData)
    return false;
  // Sixteen bits on both sides, because sampleBlackInk passes the grid's 16-bit node values
  // straight through this transform.
  p.Transform =
      cmsCreateTransformTHR(p.Context, p.Rgb, TYPE_RGB_16, p.Cmyk, TYPE_CMYK_16, cmsUInt32Number(intent),
                            blackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
  p.Pipeline = cmsPipelineAlloc(p.Context, 3, 4);
  if (!p.Transform || !p.Pipeline) return false;
  // The grid the tools themselves precalculate an RGB transform with, between identity curves.
  cmsStage* before = cmsStageAllocToneCurves(p.Context, 3, nullptr);
  // 33 points a channel make 33 x 33 x 33 = 35,937 nodes, each with 4 ink values.
  cmsStage* grid = cmsStageAllocCLut16bit(p.Context, 33, 3, 4, nullptr);
  cmsStage* after = cmsStageAllocToneCurves(p.Context, 4, nullptr);
  const bool stages =
      before && grid && after && cmsStageSampleCLut16bit(grid, sampleBlackInk, p.Transform, 0);
  // No stage belongs to the pipeline yet, so whichever ones were allocated are freed by hand.
  if (!stages) {
    for (cmsStage* stage : {before, grid, after})
      if (stage) cmsStageFree(stage);
    return false;
  }
  // The pipeline owns each stage once it is linked in, even when the check after linking fails;
  // the ones after a failure never reach it and are freed here.
  bool inserted = true;
  for (cmsStage* stage : {before, grid, after}) {
    if (!inserted)
      cmsStageFree(stage);
    else
      inserted = cmsPipelineInsertStage(p.Pipeline, cmsAT_END, stage);
  }
  if (!inserted) return false;
  p.Link = cmsCreateProfilePlaceholder(p.Context);
  if (!p.Link) return false;
  cmsSetProfileVersion(p.Link, 4.3);
  cmsSetDeviceClass(p.Link, cmsSigLinkClass);
  cmsSetColorSpace(p.Link, cmsSigRgbData);
  // In a device link the PCS field names the output space, here CMYK, rather than Lab or XYZ.
  cmsSetPCS(p.Link, cmsSigCmykData);
  cmsSetHeaderRenderingIntent(p.Link, cmsUInt32Number(intent));
  cmsMLU* text = cmsMLUalloc(p.Context, 1);
  const bool described = text && cmsMLUsetASCII(text, "en", "US", "Vistrel black ink link") &&
                         cmsWriteTag(p.Link, cmsSigProfileDescriptionTag, text);
  // cmsWriteTag keeps a copy of its own, so the text can go at once; likewise the pipeline written
  // below still belongs to p.
  if (text) cmsMLUfree(text);
  // The file is saved last, so a tag that cannot be written leaves no link file behind.
  return described && cmsWriteTag(p.Link, cmsSigAToB0Tag, p.Pipeline) &&
         cmsSaveProfileToFile(p.Link, linkFile.c_str());
}

std::string CmykToolProgram(bool tiff) { return tiff ? "tificc" : "jpgicc"; }

std::vector<std::string> CmykToolArguments(const TCmykToolOptions& o, const std::string& input,
                                           const std::string& output) {
  std::vector<std::string> args;
  if (!o.DeviceLink.empty()) {
    if (!o.Tiff) args.insert(args.end(), {"-q", std::to_string(o.Quality)});
    args.insert(args.end(), {"-l", o.DeviceLink, input, output});
    return args;
  }
  if (o.BlackPoint) args.push_back("-b");
  if (o.EmbedProfile) args.push_back("-e");
  if (!o.Tiff) {
    args.push_back("-q");
    args.push_back(std::to_string(o.Quality));
  }
  // The tool's own precalculation: as exact as none at all ("-c 0") and twice as fast.
  args.insert(args.end(),
              {"-t", std::to_string(o.Intent), "-i", o.RgbProfile, "-o", o.CmykProfile, input, output});
  return args;
}

namespace {

// Each work folder holds this file: only folders that hold it, and are the user's own, are ours to
// remove; another program's cmyk-XXXXXX folder beside them is left alone.
constexpr const char* kWorkMarker = ".vistrel-cmyk-work";

// Making and sweeping work folders both go through here and so look in the same place. The result
// ends in a slash, so a name can be appended directly: "" gives "/tmp/".
std::string workParent(const std::string& parent) {
  std::string base = parent.empty() ? std::string("/tmp") : parent;
  if (base.back() != '/') base += '/';
  return base;
}

bool isOwnWorkFolder(const std::string& folder) {
  struct stat info {};
  // lstat does not follow symbolic links, so a link that points at a folder fails the directory
  // test; the marker is examined in the same way.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  const std::string marker = folder + "/" + kWorkMarker;
  return ::lstat(marker.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

}  // namespace

std::string MakeCmykWorkFolder(const std::string& parent) {
  const std::string base = workParent(parent);
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  std::string pattern = base + "cmyk-XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern is the real folder name from here on. An
  // error from create_directories is not looked at above; it shows up here, as the folder cannot
  // then be made.
  if (!mkdtemp(pattern.data())) throw rtl::EFCreateError("Cannot create folder \"" + base + "\"");
  const int marker = ::open((pattern + "/" + kWorkMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // A folder without its marker would never be swept up later, so it is removed again and counts
  // as not created.
  if (marker < 0) {
    RemoveCmykWorkFolder(pattern);
    throw rtl::EFCreateError("Cannot create folder \"" + base + "\"");
  }
  ::close(marker);
  return pattern + "/";
}

void RemoveCmykWorkFolder(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  // Errors go into ec and are dropped: a leftover folder is no reason to fail, and the dialog's
  // destructor calls this too, where an exception would end the program.
  std::filesystem::remove_all(folder, ec);
}

void RemoveStaleCmykWorkFolders(const std::string& parent) {
  std::error_code ec;
  // Opening and stepping both report through ec, so a parent that is missing or unreadable just
  // ends the loop.
  for (std::filesystem::directory_iterator it(workParent(parent), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // "cmyk-" and the six characters from mkdtemp make 11. The cheap name test runs first, so the
    // file system is asked only about likely folders.
    if (name.size() == 11 && name.rfind("cmyk-", 0) == 0 && isOwnWorkFolder(it->path().string()))
      RemoveCmykWorkFolder(it->path().string());
  }
}

void RenderCmykInputs(TdtpDocument& renderDoc, TdtpPage& page, int32_t dpi, const std::string& folder,
                      bool tiff, const std::vector<int32_t>& steps,
                      const std::function<void(int32_t)>& progress) {
  // With steps {3, 6, 9, 10} the bar shows 3 before the page is drawn and runs through 6, 9 and 10
  // after it; nothing is reported during the drawing. Without a callback the positions are just
  // counted off.
  size_t next = 0;
  auto advance = [&] {
    if (progress && next < steps.size()) progress(steps[next]);
    ++next;
  };
  advance();
  // Made band by band from the page, so the picture is never held whole; only the tool's input.
  ExportPageToFile(renderDoc, page, dpi, folder + (tiff ? CmykTempTiff : CmykTempJpeg));
  while (next < steps.size()) advance();
}

namespace {

// A plain tally that orders no other data, so relaxed access is enough.
std::atomic<uint64_t> cmykRenders{0};

using imaging::LibTiff;
using TCmykRows = std::function<const uint8_t*(int32_t y)>;

void writeCmykTiff(const std::string& fileName, int32_t width, int32_t height, int32_t dpi,
                   const std::vector<uint8_t>& profile, const TCmykRows& rows) {
  TIFF* f = LibTiff().TIFFOpen(fileName.c_str(), "w");
  if (!f) throw imaging::EImageError("Cannot write the CMYK picture \"" + fileName + "\"");
  struct TClose {
    TIFF* F;
    ~TClose() {
      if (F) LibTiff().TIFFClose(F);
    }
  } close{f};
  SetTiffPictureFields(f, uint32_t(width), uint32_t(height), 4, dpi);
  if (!profile.empty())
    LibTiff().TIFFSetField(f, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.data());
  for (int32_t y = 0; y < height; ++y)
    // The row is ours to spoil: the predictor works in place.
    if (LibTiff().TIFFWriteScanline(f, const_cast<uint8_t*>(rows(y)), uint32_t(y), 0) < 0)
      throw imaging::EImageError("Cannot write the CMYK picture \"" + fileName + "\"");
  // TIFFClose returns nothing, so the last data is flushed separately to notice a failed write,
  // such as on a full disk.
  const bool flushed = LibTiff().TIFFFlush(f) == 1;
  // Cleared before the explicit close, or the guard would close the handle a second time.
  close.F = nullptr;
  LibTiff().TIFFClose(f);
  if (!flushed) throw imaging::EImageError("Cannot write the CMYK picture \"" + fileName + "\"");
}

// Pub must stay the first member: libjpeg hands back only a pointer to it, which jpegFail casts to
// the whole struct to reach Jump.
struct TJpegError {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
};

// libjpeg does not expect error_exit to return, so this jumps back into the wrapper that is
// running. Each wrapper calls setjmp afresh, because jumping into a function that has already
// returned is undefined.
void jpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<TJpegError*>(c->err)->Jump, 1); }

struct TJpegWriting {
  jpeg_compress_struct Info{};
  TJpegError Error{};
  std::FILE* File = nullptr;
  bool Created = false;
  // Runs after failures at any stage, so Created tells whether there is an encoder to destroy; the
  // encoder goes before the file it points at.
  ~TJpegWriting() {
    if (Created) jpeg_destroy_compress(&Info);
    if (File) std::fclose(File);
  }
};

// libjpeg's calls between a setjmp and its longjmp: no object of ours lives only there.
bool jpegStart(TJpegWriting& w, int32_t width, int32_t height, int32_t dpi, int32_t quality,
               const std::vector<uint8_t>& profile) {
  if (setjmp(w.Error.Jump)) return false;
  jpeg_create_compress(&w.Info);
  w.Created = true;
  jpeg_stdio_dest(&w.Info, w.File);
  w.Info.image_width = JDIMENSION(width);
  w.Info.image_height = JDIMENSION(height);
  w.Info.input_components = 4;
  w.Info.in_color_space = JCS_CMYK;
  // This also sets the sampling factors, the JFIF choice and the density, so it must come before
  // the lines below that override them.
  jpeg_set_defaults(&w.Info);
  // The dialog's slider goes down to 0, which becomes 1 here.
  jpeg_set_quality(&w.Info, std::clamp(quality, 1, 100), TRUE);
  for (int i = 0; i < w.Info.num_components; ++i) w.Info.comp_info[i].h_samp_factor = w.Info.comp_info[i].v_samp_factor = 1;
  // A JFIF header for the resolution, as jpgicc writes beside Adobe's marker.
  w.Info.write_JFIF_header = TRUE;
  // Unit 1 means dots per inch, so dpi goes in unconverted.
  w.Info.density_unit = 1;
  w.Info.X_density = w.Info.Y_density = UINT16(dpi);
  jpeg_start_compress(&w.Info, TRUE);
  // The profile travels in markers, which must come after jpeg_start_compress and before the first
  // row.
  if (!profile.empty()) jpeg_write_icc_profile(&w.Info, profile.data(), unsigned(profile.size()));
  return true;
}

bool jpegRow(TJpegWriting& w, const uint8_t* row) {
  if (setjmp(w.Error.Jump)) return false;
  JSAMPROW line = const_cast<JSAMPROW>(row);
  jpeg_write_scanlines(&w.Info, &line, 1);
  return true;
}

bool jpegFinish(TJpegWriting& w) {
  if (setjmp(w.Error.Jump)) return false;
  jpeg_finish_compress(&w.Info);
  return true;
}

void writeCmykJpeg(const std::string& fileName, int32_t width, int32_t height, int32_t dpi, int32_t quality,
                   const std::vector<uint8_t>& profile, const TCmykRows& rows) {
  TJpegWriting w;
  w.Info.err = jpeg_std_error(&w.Error.Pub);
  w.Error.Pub.error_exit = jpegFail;
  w.File = std::fopen(fileName.c_str(), "wb");
  const std::string failed = "Cannot write the CMYK picture \"" + fileName + "\"";
  if (!w.File || !jpegStart(w, width, height, dpi, quality, profile)) throw imaging::EImageError(failed);
  // rows(y) is evaluated before jpegRow is entered, and libjpeg's failures come back as false
  // before anything is thrown, so no exception has to cross libjpeg's C frames.
  for (int32_t y = 0; y < height; ++y)
    if (!jpegRow(w, rows(y))) throw imaging::EImageError(failed);
  if (!jpegFinish(w)) throw imaging::EImageError(failed);
  // fclose writes out the last buffered bytes, so its result counts as part of the export. File is
  // cleared first to keep the destructor from closing it again.
  std::FILE* file = w.File;
  w.File = nullptr;
  if (std::fclose(file) != 0) throw imaging::EImageError(failed);
}

}  // namespace

uint64_t CmykPagesRendered() { return cmykRenders.load(std::memory_order_relaxed); }

void ExportCmykPicture(TdtpDocument& renderDoc, TdtpPage& page, int32_t dpi, const TCmykToolOptions& options,
                       const std::string& linkFile, const std::string& fileName,
                       const std::function<void(int32_t)>& progress) {
  std::vector<uint8_t> profile;
  // Read before anything is rendered or opened for writing, so an unreadable profile costs no work
  // and leaves an existing file at fileName untouched.
  if (options.EmbedProfile) {
    profile = ReadProfileFile(options.CmykProfile);
    if (profile.empty()) throw imaging::EImageError("Cannot read the profile \"" + options.CmykProfile + "\"");
  }
  struct TTransform {
    cmsContext Context = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE Link = nullptr;
    cmsHTRANSFORM Transform = nullptr;
    ~TTransform() {
      if (Transform) cmsDeleteTransform(Transform);
      if (Link) cmsCloseProfile(Link);
      if (Context) cmsDeleteContext(Context);
    }
  } t;
  if (t.Context) {
    cmsSetLogErrorHandlerTHR(t.Context, silentCms);
    t.Link = cmsOpenProfileFromFileTHR(t.Context, linkFile.c_str(), "r");
  }
  // JPEG keeps Adobe's inverted inks, as jpgicc writes them and readers expect beside the marker.
  if (t.Link)
    t.Transform = cmsCreateTransformTHR(t.Context, t.Link, TYPE_RGB_8, nullptr,
                                        options.Tiff ? TYPE_CMYK_8 : TYPE_CMYK_8_REV, INTENT_PERCEPTUAL, 0);
  // A missing context, an unreadable link and a refused transform all end here as a null
  // Transform. The link holds both ends of the conversion, which is why no output profile was
  // given above.
  if (!t.Transform) throw imaging::EImageError("Cannot read the colour link \"" + linkFile + "\"");

  cmykRenders.fetch_add(1, std::memory_order_relaxed);
  const int32_t width = ExportPixels(page.GetDocWidth(), dpi), height = ExportPixels(page.GetDocHeight(), dpi);
  const float ownDpm = renderDoc.GetRenderDpm();
  renderDoc.SetRenderDpm(ExportRenderDpm(dpi));
  // Puts the document's own resolution back however the function ends, exceptions included. bands
  // is declared later and so is destroyed before that happens.
  struct TRestoreDpm {
    TdtpDocument& Doc;
    float Dpm;
    ~TRestoreDpm() { Doc.SetRenderDpm(Dpm); }
  } restore{renderDoc, ownDpm};
  // The last argument is at least 131,072 and grows with the page from a width of 2,048 on: a
  // width of 5,000 gives 320,000.
  TPageBandRenderer bands(page, width, height, std::max<int64_t>(int64_t(1) << 17, int64_t(64) * width));
  if (progress) bands.OnBand = [&](double done) { progress(int32_t(std::lround(done * 100))); };
  // One row buffer serves the whole picture: each call of rows overwrites it, so a writer must be
  // done with a row before asking for the next. Both writers ask from the top down, one row at a
  // time.
  std::vector<uint8_t> cmyk(size_t(width) * 4);
  const TCmykRows rows = [&](int32_t y) {
    cmsDoTransform(t.Transform, bands.Row(y), cmyk.data(), cmsUInt32Number(width));
    return cmyk.data();
  };
  if (options.Tiff)
    writeCmykTiff(fileName, width, height, dpi, profile, rows);
  else
    writeCmykJpeg(fileName, width, height, dpi, options.Quality, profile, rows);
}

std::string CmykToolOutcome(const std::string& program, int32_t exitCode, bool crashed, const std::string& errorOutput,
                            bool targetWritten) {
  if (!crashed && exitCode == 0 && targetWritten) return {};
  // A crash takes precedence over the exit code. Exit code 1 with the output "bad profile" gives
  // "jpgicc ended with exit code 1." and the output on the next line.
  std::string text = crashed ? program + " stopped unexpectedly." : rtl::Format("%s ended with exit code %d.",
                                                                                  program.c_str(), int(exitCode));
  // Exit code 0 gets this far only when the target is missing, so naming the code would tell the
  // user nothing.
  if (!crashed && exitCode == 0) text = program + " wrote no file.";
  std::string detail = errorOutput;
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  // Keeps a talkative tool from filling the message: 2,000 bytes of its output at most, then dots.
  if (detail.size() > 2000) detail = detail.substr(0, 2000) + "...";
  if (!detail.empty()) text += "\n" + detail;
  return text;
}

}  // namespace vistrel::printing
