// Answering the design browser in a window test, as the user picks a design in it.
#pragma once

#include <QListWidget>
#include <QTimer>
#include <string>

#include "app/browser/DesignBrowser.h"

namespace vistrel::test {

// Picks the design named caption in the browser once it shows and has listed its folder.
inline void AnswerBrowser(const std::string& folder, const std::string& caption) {
  QTimer::singleShot(50, [folder, caption] {
    app::TForm11& browser = app::Form11();
    if (!browser.isVisible() || browser.IsListing()) return AnswerBrowser(folder, caption);
    for (int row = 0; row < browser.lsf->count(); ++row)
      if (browser.lsf->item(row)->text().toStdString() == folder && browser.lsf->currentRow() != row) {
        browser.lsf->setCurrentRow(row);
        browser.DirectoryListBox1Change();
        return AnswerBrowser(folder, caption);
      }
    const auto& entries = browser.Entries();

    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].Caption == caption) return browser.clicker(static_cast<int32_t>(i));
    browser.reject();
  });
}

}  // namespace vistrel::test
