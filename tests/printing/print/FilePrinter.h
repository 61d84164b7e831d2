// The program's own printer as the print preview sets it up where no queue is installed: the
// "PDF file" printer, here at 600 dpi, writing each job into fileName.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "printing/print/PrinterSetup.h"

namespace vistrel::printing::test {

inline std::unique_ptr<TPrinterSetup> FilePrinter(const std::string& fileName, int32_t dpi = 600) {
  auto printer = std::make_unique<TPrinterSetup>(std::vector<print::TPrinterQueue>{}, std::string());
  TPrinterRecord record = printer->Settings();
  record.Resolution = dpi;
  printer->SetSettings(record);
  printer->FileName = fileName;
  return printer;
}

}  // namespace vistrel::printing::test
