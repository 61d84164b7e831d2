// The exported contacts handed to the user's mail program: xdg-email opens a new message with the
// file attached, the way the desktop's own programs send a file.
#pragma once

#include <string>

namespace vistrel::app {

// The subject of the message: the export's key generator name.
inline constexpr const char* ExportMailSubject = "VTRL";

// Runs "xdg-email --utf8 --subject VTRL --attach <fileName's whole path>" (found on PATH, no shell
// in between).
// Empty when the mail program took the message; otherwise the text to show, localised: xdg-email
// missing or no mail program set up ("exchangeMailMissing"), else "Error sending mail (" + its
// exit code + ")".
std::string SendExportByMail(const std::string& fileName);

}  // namespace vistrel::app
