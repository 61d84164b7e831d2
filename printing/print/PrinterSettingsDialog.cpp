/*
 * Runs the page set-up dialog for the printer a TPrinterSetup currently has selected and writes
 * the confirmed choices back to it. The setup's record is copied, loaded into a temporary QPrinter
 * and into combo boxes added to the dialog, and read back from both after the user accepts. The
 * QPrinter only carries paper and orientation in and out; nothing is printed on it. Until
 * acceptance the setup stays untouched, so a cancel needs no undo.
 */
#include "printing/print/PrinterSettingsDialog.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/qt/QtTranslations.h"
#include "printing/print/PrinterSetup.h"

namespace vistrel::printing {
namespace {

using qt::lc;

// Qt's page set-up speaks Qt's own translations: the one of the program's language, while the
// dialog is open.
class TQtDialogLanguage {
 public:
  // An empty locale, or a translation file that does not load, leaves FInstalled false and the
  // dialog in the texts Qt already uses.
  TQtDialogLanguage() {
    const QString locale = qt::QtLocaleOfLcid(lang::LangManager().LanguageId());
    if (locale.isEmpty()) return;
    if (FTranslator.load("qtbase_" + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
      FInstalled = QCoreApplication::installTranslator(&FTranslator);
  }
  // Only a translator that was installed is removed. The object is a local of the function that
  // runs the dialog, so this happens on a cancel and on an exception too.
  ~TQtDialogLanguage() {
    if (FInstalled) QCoreApplication::removeTranslator(&FTranslator);
  }
  // The application holds the address of FTranslator while it is installed, so a copy could not
  // stand in for this object.
  TQtDialogLanguage(const TQtDialogLanguage&) = delete;
  TQtDialogLanguage& operator=(const TQtDialogLanguage&) = delete;

 private:
  QTranslator FTranslator;
  bool FInstalled = false;
};

}  // namespace

bool ExecutePrinterSettings(QWidget* parent, TPrinterSetup& setup, const std::function<void(QDialog&)>& beforeExec) {
  if (!setup.PrinterInstalled()) return false;
  // Null means the file printer here, since the case of no printer at all has already returned.
  // The code below tests it before each use.
  const print::TPrinterQueue* queue = setup.CurrentQueue();
  std::unique_ptr<QPrinter> printer;
  if (queue) {
    printer = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(QString::fromStdString(queue->Name)),
                                         QPrinter::HighResolution);
  } else {
    // Without a queue there is no system printer to describe, so a QPrinter in PDF format gives
    // the dialog a page layout to edit.
    printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
  }
  // A working copy: fields the dialog does not change keep their values when the record is handed
  // back.
  TPrinterRecord record = setup.Settings();
  // The record's size is upright and the orientation is set separately below. The fuzzy match lets
  // a size that is slightly off a standard one still be taken as that standard size.
  printer->setPageSize(QPageSize(QSizeF(record.WidthMm, record.HeightMm), QPageSize::Millimeter,
                                 QString::fromStdString(record.Paper), QPageSize::FuzzyMatch));
  printer->setPageOrientation(record.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);

  // Must exist before the dialog is built, because Qt's widgets fetch their texts while they are
  // constructed. Declared first, it is also destroyed after the dialog.
  const TQtDialogLanguage language;
  QPageSetupDialog dialog(printer.get(), parent);
  dialog.setWindowTitle(lc("ppPrinterSettings"));
  // The queue's own choices, below the page set-up.
  auto* box = new QGroupBox(lc("psQueueSettings"), &dialog);
  box->setObjectName("QueueSettings");
  auto* form = new QFormLayout(box);
  auto* duplex = new QComboBox(box);
  duplex->setObjectName("Duplex");
  duplex->addItem(lc("psSimplex"), int(print::dmSimplex));
  // The file printer lists both two-sided modes although the box is disabled for it, so its stored
  // mode is found, shown and read back unchanged.
  if (!queue || queue->Duplex) {
    duplex->addItem(lc("psLongEdge"), int(print::dmLongEdge));
    duplex->addItem(lc("psShortEdge"), int(print::dmShortEdge));
  }
  // findData gives -1 for a value not in the list; the max turns that into the first entry. The
  // other boxes below do the same.
  duplex->setCurrentIndex(std::max(0, duplex->findData(int(record.Duplex))));
  duplex->setEnabled(queue && queue->Duplex);
  auto* colour = new QComboBox(box);
  colour->setObjectName("Colour");
  colour->addItem(lc("psColourDefault"), int(print::cmDefault));
  if (!queue || queue->Colour) colour->addItem(lc("psColour"), int(print::cmColour));
  colour->addItem(lc("psMonochrome"), int(print::cmMonochrome));
  colour->setCurrentIndex(std::max(0, colour->findData(int(record.Colour))));
  auto* resolution = new QComboBox(box);
  resolution->setObjectName("Resolution");
  std::vector<int32_t> dpis = queue ? queue->Resolutions : std::vector<int32_t>{150, 300, 600};
  // The record's own resolution joins the queue's, so the current value can be selected even if
  // the queue does not list it. Queue values 600 and 300 with a record of 1200 become 300, 600,
  // 1200; std::unique needs the sort before it to drop duplicates.
  dpis.push_back(record.Resolution);
  std::sort(dpis.begin(), dpis.end());
  dpis.erase(std::unique(dpis.begin(), dpis.end()), dpis.end());
  for (int32_t dpi : dpis)
    if (dpi > 0 && dpi <= MaximumPrintDpi) resolution->addItem(QString("%1 DPI").arg(dpi), dpi);
  resolution->setCurrentIndex(std::max(0, resolution->findData(record.Resolution)));
  form->addRow(lc("psDuplex"), duplex);
  form->addRow(lc("psColourMode"), colour);
  form->addRow(lc("psResolution"), resolution);
  // The queue's own options (trays, media types, print quality, ...), in its own words.
  // The queue's own default stays unnamed, so that a later change of it on the queue holds.
  std::vector<std::tuple<std::string, std::string, QComboBox*>> own;
  for (const print::TQueueOption& option : queue ? queue->Options : std::vector<print::TQueueOption>{}) {
    auto* combo = new QComboBox(box);
    combo->setObjectName(QString::fromStdString("QueueOption." + option.Keyword));
    for (const auto& [choice, text] : option.Choices)
      combo->addItem(QString::fromStdString(text), QString::fromStdString(choice));
    // The queue's default is shown unless the record holds a choice for this keyword; if a keyword
    // occurred twice, the last one would count.
    std::string chosen = option.Default;
    for (const auto& [keyword, value] : record.Options)
      if (keyword == option.Keyword) chosen = value;
    combo->setCurrentIndex(std::max(0, combo->findData(QString::fromStdString(chosen))));
    form->addRow(QString::fromStdString(option.Text), combo);
    // Keeps the default next to its box, so that the read-back below can tell a choice of the user
    // from the queue's own.
    own.emplace_back(option.Keyword, option.Default, combo);
  }
  // Goes in before the layout's last item, so that item stays at the bottom.
  if (auto* column = qobject_cast<QBoxLayout*>(dialog.layout())) column->insertWidget(column->count() - 1, box);
  else if (dialog.layout()) dialog.layout()->addWidget(box);

  if (beforeExec) beforeExec(dialog);
  if (dialog.exec() != QDialog::Accepted) return false;

  const QPageLayout layout = printer->pageLayout();
  const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
  // A layout without a usable size leaves the record's paper name and measures as they were.
  if (mm.width() > 0 && mm.height() > 0) {
    record.Paper = layout.pageSize().name().toStdString();
    // Stored upright whichever way the size is given: 420 x 297 becomes width 297 and height 420.
    record.WidthMm = std::min(mm.width(), mm.height());
    record.HeightMm = std::max(mm.width(), mm.height());
  }
  record.Landscape = layout.orientation() == QPageLayout::Landscape;
  record.Duplex = print::TDuplexMode(duplex->currentData().toInt());
  record.Colour = print::TColourMode(colour->currentData().toInt());
  // An empty list has no current data and would give 0 dpi, so the old resolution stays.
  if (resolution->count() > 0) record.Resolution = resolution->currentData().toInt();
  // Rebuilt from the boxes alone; an option set back to the queue's default therefore disappears
  // from the record.
  record.Options.clear();
  for (const auto& [keyword, byDefault, combo] : own)
    if (const std::string choice = combo->currentData().toString().toStdString();
        combo->currentIndex() >= 0 && choice != byDefault)
      record.Options.emplace_back(keyword, choice);
  // Has to come before the save: SetSettings fits the record to the queue, and SavePrinterSettings
  // writes what the setup then holds.
  setup.SetSettings(record);
  setup.SavePrinterSettings();
  return true;
}

}  // namespace vistrel::printing
