// libFuzzer learns only from code built with its instrumentation, and the libraries some readers
// run (libmdb, libpst, libwv, pugixml) come from the system without it: a mutation that takes one
// of them somewhere new shows nothing but what the library gives back. These count the shape of a
// reader's answer in libFuzzer's extra counters, so that such a mutation is kept: how many rows and
// fields, how long each of the first fields is and what it begins with, the notes, and which of
// the reader's reasons a refusal gave (its quoted names and figures left out, as a mutation would
// otherwise make every refusal new).
#pragma once

#include <functional>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::fuzz {

void CountAnswer(const sheets::TSheet& sheet);
void CountRefusal(std::string_view reason);

// Runs read and counts what it gives or the ESheetError it throws, which passes on.
void CountedRead(const std::function<sheets::TSheet()>& read);

}  // namespace vistrel::fuzz
