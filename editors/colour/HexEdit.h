// The hexadecimal colour edits of the panel and the dialog: only hex digits and the control keys
// reach them, what is typed shows in upper case, and a text the owner refuses is marked.
#pragma once

#include <QColor>
#include <QLineEdit>

#include <functional>
#include <string>

#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

// The Qt colour of 0x00BBGGRR (system colours resolved).
QColor ToQColor(vcl::TColor color);

// Makes edit a hex edit (at most 6 characters). taken runs on every user edit with the upper-case
// text and answers false when it refuses it; the edit is then marked until its text is set again
// (ShowHexText).
void MakeHexEdit(QLineEdit& edit, std::function<bool(const std::string& text)> taken);
// Sets the edit's text from code and clears a mark.
void ShowHexText(QLineEdit& edit, const std::string& text);

}  // namespace vistrel::editors
