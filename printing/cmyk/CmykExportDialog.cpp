/*
 * Runs the CMYK export dialog, from the choice of profiles and options to the finished file at the
 * user's target. The save button gathers the options, has render draw the page into a fresh work
 * folder, asks for a target, and then either copies over the picture converted in process or
 * starts an external tool, whose end arrives later in toolEnded. FWorkFolder, FTarget and FProgram
 * describe one run at a time, so a new run, closing and destruction first wait for a running tool.
 * Outcomes leave through report.
 */
#include "printing/cmyk/CmykExportDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "printing/cmyk/CmykPage.h"
#include "printing/cmyk/IccProfiles.h"

namespace vistrel::printing {

namespace {

using qt::lc;
using qt::qs;

constexpr const char* kToolOutput = "cmykout";
constexpr const char* kBlackInkLink = "blackink.icc";

// The tool's picture goes over the target only once it is whole, so a failure keeps an old file.
void placeOutput(const std::string& from, const std::string& target) {
  rtl::TFileStream in(from, rtl::fmOpenRead);
  rtl::TSafeFileWriter writer(target);
  writer.Stream().CopyFrom(in, 0);
  writer.Commit();
}

}  // namespace

TExportCMYK::TExportCMYK(TCmykExportHost host, QWidget* parent) : QDialog(parent), FHost(std::move(host)) {
  setObjectName("ExportCMYK");
  // Done while this dialog has no work folder of its own yet, so the sweep cannot take one it is
  // using.
  RemoveStaleCmykWorkFolders(FHost.LocalFolder);
  auto* column = new QVBoxLayout(this);
  FFormat = new QGroupBox(this);
  FFormat->setObjectName("sRadioGroup1");
  auto* formats = new QHBoxLayout(FFormat);
  FJpeg = new QRadioButton("JPEG", FFormat);
  FTiff = new QRadioButton("TIFF", FFormat);
  FJpeg->setChecked(true);
  formats->addWidget(FJpeg);
  formats->addWidget(FTiff);
  column->addWidget(FFormat);

  FSpaces = new QGroupBox(this);
  auto* spaces = new QFormLayout(FSpaces);
  srgbprofil = new TProfileCombo("srgbprofil", RgbProfileMask, FSpaces);
  scmykprofil = new TProfileCombo("scmykprofil", CmykProfileMask, FSpaces);
  FFrom = new QLabel(FSpaces);
  FTo = new QLabel(FSpaces);
  spaces->addRow(FFrom, srgbprofil);
  spaces->addRow(FTo, scmykprofil);
  column->addWidget(FSpaces);

  FOptions = new QGroupBox(this);
  auto* options = new QFormLayout(FOptions);
  sintent = new QComboBox(FOptions);
  sintent->setObjectName("sintent");
  FIntent = new QLabel(FOptions);
  options->addRow(FIntent, sintent);
  sblackpoint = new QCheckBox(FOptions);
  sblackpoint->setObjectName("sblackpoint");
  options->addRow(sblackpoint);
  sComboBox1 = new QComboBox(FOptions);
  sComboBox1->setObjectName("sComboBox1");
  sComboBox1->addItems({"300", "600"});
  FDpi = new QLabel(FOptions);
  options->addRow(FDpi, sComboBox1);
  semprof = new QCheckBox(FOptions);
  semprof->setObjectName("semprof");
  options->addRow(semprof);
  column->addWidget(FOptions);

  FJpegOptions = new QGroupBox(this);
  auto* jpeg = new QHBoxLayout(FJpegOptions);
  FQuality = new QLabel(FJpegOptions);
  sTrackBar1 = new QSlider(Qt::Horizontal, FJpegOptions);
  sTrackBar1->setObjectName("sTrackBar1");
  sTrackBar1->setRange(0, 100);
  sTrackBar1->setValue(100);
  sTrackBar1->setTickInterval(10);
  sTrackBar1->setTickPosition(QSlider::TicksBelow);
  squal = new QLabel("100%", FJpegOptions);
  squal->setObjectName("squal");
  // Room for the longest text, so the slider keeps its length while the number changes.
  squal->setMinimumWidth(squal->fontMetrics().horizontalAdvance("100%") + 4);
  jpeg->addWidget(FQuality);
  jpeg->addWidget(sTrackBar1, 1);
  jpeg->addWidget(squal);
  column->addWidget(FJpegOptions);

  progsave = new QProgressBar(this);
  progsave->setObjectName("progsave");
  // Ten steps, which is why render divides percentages by 10 and passes step lists that end in 10.
  progsave->setRange(0, 10);
  progsave->setTextVisible(false);
  progsave->hide();
  column->addWidget(progsave);
  auto* buttons = new QHBoxLayout;
  sButton1 = new QPushButton(this);
  sButton1->setObjectName("sButton1");
  sButton2 = new QPushButton(this);
  sButton2->setObjectName("sButton2");
  buttons->addWidget(sButton1, 1);
  buttons->addWidget(sButton2);
  column->addLayout(buttons);

  FillIntentCombo(*sintent);
  const std::vector<std::string> folders = ColourFolders();
  srgbprofil->Fill(folders);
  scmykprofil->Fill(folders);
  sComboBox1->setCurrentIndex(0);

  // The button says what it saves.
  connect(FTiff, &QRadioButton::toggled, this,
          [this](bool tiff) { sButton1->setText(lc(tiff ? "cmykSaveTiff" : "cmykSave")); });
  connect(sTrackBar1, &QSlider::valueChanged, this, [this](int v) { squal->setText(QString::number(v) + "%"); });
  connect(sButton1, &QPushButton::clicked, this, [this] { sButton1Click(); });
  connect(sButton2, &QPushButton::clicked, this, [this] { close(); });
  // Comes last because it sets texts on the widgets made above, which must all exist by then.
  Retranslate();
}

TExportCMYK::~TExportCMYK() {
  // The tool may still be reading or writing in the work folder, so it has to end before the
  // folder is removed.
  WaitForTool();
  RemoveCmykWorkFolder(FWorkFolder);
}

void TExportCMYK::Retranslate() {
  setWindowTitle(lc("cmykCaption"));
  FFormat->setTitle(lc("cmykFormat"));
  FSpaces->setTitle(lc("cmykColorSpaces"));
  FFrom->setText(lc("cmykFromRgb"));
  FTo->setText(lc("cmykToCmyk"));
  FOptions->setTitle(lc("cmykConversion"));
  FIntent->setText(lc("cmykIntent"));
  sblackpoint->setText(lc("cmykBlackPoint"));
  FDpi->setText(lc("cmykDpi"));
  semprof->setText(lc("cmykIncludeProfile"));
  FJpegOptions->setTitle(lc("cmykJpegOptions"));
  FQuality->setText(lc("cmykQuality"));
  // Asked from the button's state, because the toggled handler runs only when the format changes
  // and would not follow a change of language.
  sButton1->setText(lc(FTiff->isChecked() ? "cmykSaveTiff" : "cmykSave"));
  sButton2->setText(lc("ppClose"));
  FillIntentCombo(*sintent);
}

void TExportCMYK::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

void TExportCMYK::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Retranslate();
  progsave->setValue(0);
  progsave->hide();
  // By path: both pairs of combos list the same profiles, and a path cannot point at the wrong one.
  // Through its settings: the page reads its lists when first asked.
  if (TCmykPage* page = FHost.Page) {
    const TProofingSettings chosen = page->Settings();
    sintent->setCurrentIndex(chosen.Intent);
    srgbprofil->SelectFile(chosen.RgbProfile);
    scmykprofil->SelectFile(chosen.CmykProfile);
    sblackpoint->setChecked(chosen.BlackPoint);
  }
}

// FTool stays null until the first export that needs the external tool.
bool TExportCMYK::ToolRunning() const { return FTool && FTool->state() != QProcess::NotRunning; }

// Waits in a local event loop, so the process signals still arrive while user input is held off.
// On a normal end toolEnded runs before quit, because Qt calls slots in the order they were
// connected and toolEnded was connected when FTool was made; the output is thus already copied
// when the caller goes on to delete the work folder.
void TExportCMYK::WaitForTool() {
  if (!ToolRunning()) return;
  QEventLoop loop;
  connect(FTool, &QProcess::finished, &loop, &QEventLoop::quit);
  connect(FTool, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  setEnabled(false);
  // Asked again after connecting: if the tool has ended by now, no signal would come to leave the
  // loop.
  if (ToolRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  setEnabled(true);
}

// An empty message means success: nothing is shown, but OnToolFinished is still called.
void TExportCMYK::report(const std::string& message) {
  if (!message.empty() && FHost.ShowMessage) FHost.ShowMessage(message);
  if (OnToolFinished) OnToolFinished(message);
}

// Returns false when there is no source document or page, before touching any widget. On true,
// converted tells what lies in folder: the finished CMYK picture, or only the input for the tool.
// Failures while making the folder or drawing come out as exceptions.
bool TExportCMYK::render(std::string& folder, const TCmykToolOptions& options, bool& converted) {
  converted = false;
  // 1 is the main document and 2 the preview sheet; any other value, such as the 0 that finish
  // puts back, means there is nothing to export.
  const int32_t source = FHost.CmykExportSource ? *FHost.CmykExportSource : 0;
  TdtpDocument* doc = source == 1 ? FHost.MainDocument : source == 2 ? FHost.SheetDocument : nullptr;
  if (!doc || !doc->GetCurrentPage()) return false;
  const int32_t dpi = sComboBox1->currentIndex() == 1 ? 600 : 300;
  sButton1->setEnabled(false);
  progsave->setValue(0);
  progsave->show();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Drawing may throw, so the bar, the cursor and the button are put back by a destructor.
  // Override cursors stack, so the one set above needs exactly one restore.
  struct TRestore {
    TExportCMYK& D;
    ~TRestore() {
      D.progsave->hide();
      QApplication::restoreOverrideCursor();
      D.sButton1->setEnabled(true);
    }
  } restore{*this};
  // The previous run's folder is kept until now. The name is cleared before a new folder is made,
  // so if that throws, FWorkFolder does not name a folder that is gone.
  RemoveCmykWorkFolder(FWorkFolder);
  FWorkFolder.clear();
  FWorkFolder = MakeCmykWorkFolder(FHost.LocalFolder);
  folder = FWorkFolder;
  auto progress = [this](int32_t p) {
    progsave->setValue(p);
    // The drawing runs on this thread, so the bar repaints only if events are handled here. User
    // input is left out, so that a click cannot start or close anything halfway through.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  // Through Little CMS in process, with pure black (cut marks, black text) in black ink alone by a
  // link of the two profiles. When the link cannot be made the tool gets the profiles and says
  // what is wrong with them.
  const bool link = MakeBlackInkLink(options.RgbProfile, options.CmykProfile, options.Intent, options.BlackPoint,
                                     folder + kBlackInkLink);
  // sButton1Click builds this same path again to find the picture; the two must stay alike.
  const std::string output = folder + kToolOutput + (options.Tiff ? ".tif" : ".jpg");
  auto draw = [&](const std::vector<int32_t>& steps) {
    // The in-process export reports percentages, cut down to the bar's range (57 gives 5), and
    // ignores steps; only the tool's route uses them.
    if (link)
      ExportCmykPicture(*doc, *doc->GetCurrentPage(), dpi, options, folder + kBlackInkLink, output,
                        [&](int32_t percent) { progress(percent / 10); });
    else
      RenderCmykInputs(*doc, *doc->GetCurrentPage(), dpi, folder, options.Tiff, steps, progress);
  };
  // A preview sheet renders at its own document's resolution; the main page at the main one's.
  if (source == 1) {
    TdtpDocument::TDisableUndoGuard noUndo(*doc);
    draw({3, 6, 9, 10});
  } else {
    draw({4, 8, 10});
  }
  converted = link;
  return true;
}

void TExportCMYK::sButton1Click() {
  // A tool still running from the last export works in the folder that render deletes, and its end
  // handler reads FProgram and FTarget, which are overwritten below.
  WaitForTool();
  const bool tiff = FTiff->isChecked();
  TCmykToolOptions o;
  o.Tiff = tiff;
  o.RgbProfile = srgbprofil->SelectedFile();
  o.CmykProfile = scmykprofil->SelectedFile();
  // A combo without a selection gives -1, which MakeBlackInkLink would refuse; it becomes intent
  // 0.
  o.Intent = std::max(0, sintent->currentIndex());
  o.BlackPoint = sblackpoint->isChecked();
  o.EmbedProfile = semprof->isChecked();
  o.Quality = sTrackBar1->value();
  std::string folder;
  bool converted = false;
  try {
    if (!render(folder, o, converted)) return;
  } catch (const EVistrelError& e) {
    report(lang::LangFormat("exportFailed", {std::string(e.what())}));
    return;
  }
  std::string target;
  if (FHost.AskSaveFile) {
    target = FHost.AskSaveFile(tiff, FHost.ExportFolder ? *FHost.ExportFolder : std::string());
  } else {
    const QString filter = tiff ? lc("cmykTiffFilter") + " (*.tif)" : lc("cmykJpegFilter") + " (*.jpg)";
    QFileDialog dialog(this, windowTitle());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog, qEnvironmentVariableIsSet("VISTREL_TEST_EVENTS"));
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(tiff ? "tif" : "jpg");
    if (FHost.ExportFolder && !FHost.ExportFolder->empty()) dialog.setDirectory(qs(*FHost.ExportFolder));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      target = dialog.selectedFiles().first().toStdString();
  }
  // No name means the user cancelled. The page has been drawn by then, but its folder simply waits
  // for the next run or the closing of the dialog.
  if (target.empty()) return;

  FProgram = CmykToolProgram(tiff);
  FTarget = target;
  if (FHost.ExportFolder) *FHost.ExportFolder = rtl::ExtractFilePath(target);
  const std::string output = folder + kToolOutput + (tiff ? ".tif" : ".jpg");
  // The picture is already complete, so it only has to be copied, and the outcome is reported
  // before the click returns; no process is started.
  if (converted) {
    std::string outcome;
    try {
      placeOutput(output, FTarget);
    } catch (const EVistrelError& e) {
      outcome = lang::LangFormat("exportFailed", {std::string(e.what())});
    }
    report(outcome);
    return;
  }
  // Given a folder list, findExecutable looks only there, so a set ToolFolder does not fall back
  // to the PATH.
  const QString program = FHost.ToolFolder.empty()
                              ? QStandardPaths::findExecutable(qs(FProgram))
                              : QStandardPaths::findExecutable(qs(FProgram), {qs(FHost.ToolFolder)});
  if (program.isEmpty()) {
    report(lang::LangFormat("cmykToolMissing", {FProgram, std::string(CmykToolPackage)}));
    return;
  }
  QStringList args;
  for (const std::string& a : CmykToolArguments(o, folder + (tiff ? CmykTempTiff : CmykTempJpeg), output))
    args << qs(a);
  // Made once and used again for later exports, so the handlers are connected a single time and an
  // end is not reported twice.
  if (!FTool) {
    FTool = new QProcess(this);
    // Error output joins the normal output, so the readAll in toolEnded gets both.
    FTool->setProcessChannelMode(QProcess::MergedChannels);
    connect(FTool, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) { toolEnded(code, status); });
    // Qt sends no finished signal when a program fails to start, so that case is reported from
    // here. A crash raises this signal too, but finished follows it and toolEnded reports it.
    connect(FTool, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
      if (error == QProcess::FailedToStart) toolFailedToStart();
    });
  }
  // Kept on the process itself, because toolEnded runs after this function's locals are gone.
  FTool->setProperty("output", qs(output));
  FTool->start(program, args);
}

void TExportCMYK::toolFailedToStart() {
  report(lang::LangFormat("cmykToolMissing", {FProgram, std::string(CmykToolPackage)}));
}

void TExportCMYK::toolEnded(int exitCode, QProcess::ExitStatus status) {
  const std::string output = FTool->property("output").toString().toStdString();
  const std::string words = FTool->readAll().toStdString();
  std::error_code ec;
  // An empty file counts as not written, so a tool that ends with code 0 but produces nothing is
  // still reported as a failure.
  const bool written = std::filesystem::exists(output, ec) && std::filesystem::file_size(output, ec) > 0;
  std::string outcome = CmykToolOutcome(FProgram, exitCode, status == QProcess::CrashExit, words, written);
  // Only a successful conversion reaches the target; a failed copy then fills outcome and is
  // reported like a failure of the tool.
  if (outcome.empty()) {
    try {
      placeOutput(output, FTarget);
    } catch (const EVistrelError& e) {
      outcome = e.what();
    }
  }
  report(outcome.empty() ? std::string() : lang::LangFormat("cmykToolFailed", {outcome}));
}

// May run twice for one closing, from closeEvent and from done. The second time no tool is running
// and the folder name is empty, so nothing more happens. Resetting the source makes a later export
// do nothing until a source is chosen again.
void TExportCMYK::finish() {
  WaitForTool();
  RemoveCmykWorkFolder(FWorkFolder);
  FWorkFolder.clear();
  if (FHost.CmykExportSource) *FHost.CmykExportSource = 0;
}

void TExportCMYK::closeEvent(QCloseEvent* event) {
  finish();
  QDialog::closeEvent(event);
}

// Escape rejects the dialog and comes in here rather than through a close event first, so the
// clean-up hangs on both.
void TExportCMYK::done(int result) {
  finish();
  QDialog::done(result);
}

}  // namespace vistrel::printing
