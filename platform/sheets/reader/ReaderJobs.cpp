#include "platform/sheets/reader/ReaderJobs.h"

#include <array>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetJob.h"

namespace vistrel::sheets {
namespace {

enum TUse : unsigned { uRead = 1, uWrite = 2, uTables = 4, uConnection = 8 };

struct TFormat {
  std::string_view Name, Family;
  // uTables: a file may hold several tables to choose from; uConnection: the file is a connection
  // string, not read here.
  unsigned Uses = uRead;
};

// "word" is the word family's for a compound file, the office family's for a DOCX.
constexpr std::array<TFormat, 12> kFormats{{{"paradox", "paradox"},
                                            {"dbase", "dbase"},
                                            {"html", "html", uRead | uTables},
                                            {"wps", "wps"},
                                            {"access", "access", uRead | uTables},
                                            {"word", "word"},
                                            {"odbc", "odbc", uRead | uTables | uConnection},
                                            {"spss", "spss"},
                                            {"outlook", "outlook"},
                                            {"excel", "office"},
                                            {"ods", "office", uRead | uWrite},
                                            {"xlsx", "office", uWrite}}};

[[noreturn]] void unknown(const TSheetJob& job) {
  throw ESheetError(rtl::Format("The format \"%s\" is not known", job.Format.c_str()));
}

const TFormat& formatOf(const TSheetJob& job, TUse use) {
  for (const TFormat& format : kFormats)
    if (format.Name == job.Format && (format.Uses & use)) return format;
  unknown(job);
}

std::string fileBytes(const TSheetJob& job, const TFormat& format) {
  if (format.Uses & uConnection) return {};
  std::string bytes = ReadFileBytes(job.FileName, job.Limits);
  if (bytes.empty()) throw ESheetError("The file is empty");
  return bytes;
}

std::string_view familyOf(const TFormat& format, const std::string& bytes) {
  return format.Name == "word" && !IsCompoundFile(bytes) ? "office" : format.Family;
}

std::string answer(const TSheetJob& job, const TReaderModules& modules) {
  switch (job.Kind) {
    case TSheetJobKind::jkRead: {
      const TFormat& format = formatOf(job, uRead);
      const std::string bytes = fileBytes(job, format);
      const TReaderModule& module = modules(familyOf(format, bytes));
      if (!module.Read) unknown(job);
      return EncodeSheetAnswer(module.Read(job, bytes));
    }
    case TSheetJobKind::jkTables: {
      const TFormat& format = formatOf(job, TUse(uRead | uTables));
      if (!(format.Uses & uTables)) return EncodeNamesAnswer({});
      const std::string bytes = fileBytes(job, format);
      const TReaderModule& module = modules(familyOf(format, bytes));
      return EncodeNamesAnswer(module.TableNames ? module.TableNames(job, bytes) : std::vector<std::string>{});
    }
    case TSheetJobKind::jkWrite: {
      const TReaderModule& module = modules(formatOf(job, uWrite).Family);
      if (!module.Write) unknown(job);
      module.Write(job);
      return EncodeDoneAnswer();
    }
  }
  throw ESheetError("The request is damaged");
}

}  // namespace

std::string AnswerSheetJob(std::string_view request, const TReaderModules& modules) {
  try {
    return answer(DecodeSheetJob(request), modules);
  } catch (const rtl::EFCreateError& e) {
    return EncodeCreateErrorAnswer(e.what());
  } catch (const EVistrelError& e) {
    return EncodeErrorAnswer(e.what());
  }
}

}  // namespace vistrel::sheets
