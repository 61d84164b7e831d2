// The CMYK export without its window: the page or preview sheet converted in process through Little
// CMS into the CMYK picture, or rendered into a temporary RGB picture of a private work folder with
// the argument vector of Little CMS's jpgicc or tificc that turns it into one. Toolkit-free.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vistrel {
class TdtpDocument;
class TdtpPage;
}  // namespace vistrel

namespace vistrel::printing {

struct TCmykToolOptions {
  bool Tiff = false;             // "TIFF" (tificc) or "JPEG" (jpgicc)
  std::string RgbProfile;        // "-i"
  std::string CmykProfile;       // "-o"
  int32_t Intent = 0;            // "-t", 0 to 3
  bool BlackPoint = false;       // "-b"
  bool EmbedProfile = false;     // "-e"
  int32_t Quality = 100;         // "-q", JPEG only
  // A device link made of the two profiles ("-l" in place of -b, -t, -i and -o); the tool cannot
  // embed a profile with it.
  std::string DeviceLink;
};

// "jpgicc" or "tificc".
std::string CmykToolProgram(bool tiff);
// The Debian package that brings the tools, named when they are missing.
inline constexpr const char* CmykToolPackage = "liblcms2-utils";
// The tool's arguments, one an element, so no name can change the command: -b, -e, -q (JPEG only),
// -t, -i, -o, then input and output; with a device link -q (JPEG only), -l, input and output.
std::vector<std::string> CmykToolArguments(const TCmykToolOptions& options, const std::string& input,
                                           const std::string& output);

// The temporary pictures' names inside a work folder.
inline constexpr const char* CmykTempJpeg = "tempcmyk.jpg";
inline constexpr const char* CmykTempTiff = "tempcmyk.tif";

// A new folder of our own (mode 0700) under parent for one export's temporary pictures;
// EFCreateError when it cannot be made.
std::string MakeCmykWorkFolder(const std::string& parent);
// The folder and what is in it removed; nothing for an empty name.
void RemoveCmykWorkFolder(const std::string& folder);
// The work folders a program that was killed left under parent (/tmp when empty), removed: only
// those this user's program made (the program runs once per user, so none of them is in use).
void RemoveStaleCmykWorkFolders(const std::string& parent);

// Renders page once at dpi (300 or 600) into the tool's input: folder/tempcmyk.tif for tiff, else
// folder/tempcmyk.jpg (JPEG quality 100), raising renderDoc's render resolution meanwhile.
// progress gets the positions of a bar of 0 to 10. Errors as the picture writers'.
void RenderCmykInputs(TdtpDocument& renderDoc, TdtpPage& page, int32_t dpi, const std::string& folder,
                      bool tiff, const std::vector<int32_t>& steps,
                      const std::function<void(int32_t)>& progress = {});

// Writes to linkFile a device link from the RGB to the CMYK profile (intent 0 to 3, black point
// compensation) in which pure black (0, 0, 0) is printed with black ink alone, as cut marks and
// black text must be, instead of with all four inks; every other colour as the profiles give it.
// False (nothing written) when a profile cannot be read or the link cannot be made.
bool MakeBlackInkLink(const std::string& rgbProfile, const std::string& cmykProfile, int32_t intent,
                      bool blackPoint, const std::string& linkFile);

// The page rendered once at dpi and converted in process through the black-ink link linkFile
// (MakeBlackInkLink) into a CMYK TIFF (LZW, strips of about 64 KiB) or JPEG (options.Quality, no
// chroma subsampling, the inks stored inverted beside Adobe's marker, as jpgicc writes them) at
// fileName, options.CmykProfile embedded when options.EmbedProfile; the tools give the same inks
// from the same link. The document renders at dpi meanwhile. Counted by CmykPagesRendered.
// EImageError when the link or a file cannot be read or written.
void ExportCmykPicture(TdtpDocument& renderDoc, TdtpPage& page, int32_t dpi, const TCmykToolOptions& options,
                       const std::string& linkFile, const std::string& fileName,
                       const std::function<void(int32_t)>& progress = {});
// How many pages ExportCmykPicture has rendered since the program started.
uint64_t CmykPagesRendered();

// What the tool's end means for the user: empty when it converted (exit code 0 and the target
// written), else a message with the exit code and the tool's error output.
std::string CmykToolOutcome(const std::string& program, int32_t exitCode, bool crashed, const std::string& errorOutput,
                            bool targetWritten);

}  // namespace vistrel::printing
