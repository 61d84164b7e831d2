// test-label: firstuse
// Every window the main window reaches, walked widget by widget at 1024 x 700, once in English and
// once in Polish: in Polish no caption may still read as its English text, no caption may be
// wider than its control, and no window may ask for a constant the language files lack. The walk
// opens whatever the menus and the openers below reach, so windows added later are walked too.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "app/contacts/DataModule.h"
#include "app/window/MainWindow.h"
#include "app/window/Creator.h"
#include "app/wizard/Welcome.h"
#include "platform/db/Database.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Buttons that open a further window of their own; the menus reach the rest.
const std::set<QString> kOpeners = {"lsb1", "sChangeFolder1", "sBitBtn4"};
// Menu entries the walk leaves alone: they end the program.
const std::set<QString> kNotTriggered = {"acFileExit"};
// Lists whose items are data (names of languages, skins, vendors, formats), not captions.
// The colour profiles' lists hold the profiles' own descriptions.
const std::set<QString> kData = {"cbLanguage",  "swgl",        "cbbDefaultPageSize", "svendor1",      "TileArea",
                                 "scmykprofil", "srgbprofil",  "scmykprofilnew",     "srgbprofilnew", "cbbFontName",
                                 "sPrinterList1"};
// Proper names that read the same in both languages: the program, the languages, the paper
// database's own vendor "Standard", the PDF printer and the picture formats. Texts the two
// language files give alike, the paper database's names, values and units are the same in both as
// well.
const std::set<std::string> kSameInBoth = {"Vistrel", "Vistrel []", "Polski", "English", "Standard",
                                           "PDF",     "JPEG",       "TIFF",   "PNG",     "BMP"};
const std::set<QString> kUnits = {"mm", "cm", "in", "x", "dpi", "DPI"};

std::string plain(const QString& text, bool rich = false) {
  QString t = text;
  if (rich || Qt::mightBeRichText(t)) {
    QTextDocument doc;
    doc.setHtml(t);
    t = doc.toPlainText();
  }
  t.remove('&');
  return t.trimmed().toStdString();
}

// The words of a text that are no values: words with digits ("A4", "90x50", "3.0"), units and
// words without letters dropped.
std::string wordsOf(const std::string& text) {
  std::string words;
  for (const QString& word : QString::fromStdString(text).split(' ', Qt::SkipEmptyParts)) {
    bool letters = false, digits = false;
    for (const QChar c : word) {
      letters = letters || c.isLetter();
      digits = digits || c.isDigit();
    }
    if (letters && !digits && !kUnits.count(word)) words += (words.empty() ? "" : " ") + word.toStdString();
  }
  return words;
}

// The names the paper database gives its vendors, formats, layouts and sheets.
std::set<std::string> paperNames(const std::string& dataFolder) {
  std::set<std::string> names;
  db::TDatabase base;
  base.Open(rtl::IncludeTrailingPathDelimiter(dataFolder) + "data2.ADB", db::TOpenMode::omReadOnly);
  db::TStatement rows(base, "SELECT NAME, PAPER, VENDOR, LOCNAME FROM data2");
  while (rows.Step())
    for (int c = 0; c < 4; ++c) names.insert(rows.ColumnText(c));
  return names;
}

// The texts a constant has alike in English and Polish (their translators' choice).
std::set<std::string> alikeInBothFiles() {
  const auto read = [](const std::string& file) {
    std::map<std::string, std::string> constants;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos && line[0] != ';' && line[0] != '[') constants[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return constants;
  };
  const auto english = read(VISTREL_SOURCE_DIR "/resources/lang/english.lng");
  const auto polish = read(VISTREL_SOURCE_DIR "/resources/lang/polish.lng");
  std::set<std::string> alike;
  for (const auto& [name, text] : english)
    if (auto found = polish.find(name); found != polish.end() && found->second == text) alike.insert(plain(QString::fromStdString(text)));
  return alike;
}

// A widget's place: the object names (or class and rank) from its window down.
std::string placeOf(const QWidget* w) {
  std::string place;
  for (; w; w = w->parentWidget()) {
    QString part = w->objectName();
    if (part.isEmpty()) {
      part = w->metaObject()->className();
      if (const QObject* parent = w->parent()) {
        int rank = 0;
        for (const QObject* sibling : parent->children()) {
          if (sibling == w) break;
          if (sibling->metaObject() == w->metaObject() && sibling->objectName().isEmpty()) ++rank;
        }
        part += "#" + QString::number(rank);
      }
    }
    place = part.toStdString() + (place.empty() ? "" : "/" + place);
    if (w->isWindow()) break;
  }
  return place;
}

// Lists of data show no captions; nor do the lists of Qt's own file dialog (folders, filters).
bool skipped(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget())
    if ((p != w && qobject_cast<const QFileDialog*>(p) && qobject_cast<const QComboBox*>(w)) || kData.count(p->objectName()))
      return true;
  return false;
}

int textWidth(const QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(QString(text).remove('&')); }

class TWalk {
 public:
  std::map<std::string, std::string> Captions;  // place -> text
  std::set<std::string> Cut;                    // "place: text"

  void Window(QWidget* top) {
    settle();
    std::set<QTabWidget*> done;
    tabs(top, done);
  }

  void Menus(QMenuBar& bar) {
    for (QAction* action : bar.actions()) menu(action, "menu");
  }

  // Runs opener and walks every window it brings up, then closes that window.
  void Open(const std::function<void()>& opener) {
    const std::set<QWidget*> before = windowsShown();
    // Walked by this opener; a later window may be made where a closed one lay.
    std::set<QWidget*> walked;
    const int level = QThread::currentThread()->loopLevel();
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      // Only from the new window's own loop: closing a dialog still in its showing would leave
      // its exec waiting for ever.
      if (QThread::currentThread()->loopLevel() <= level) return;
      for (QWidget* w : windowsShown())
        if (!before.count(w) && walked.insert(w).second) walkOnce(w);
    });
    poll.start();
    opener();
    settle();
    poll.stop();
    for (QWidget* w : windowsShown())
      if (!before.count(w) && walked.insert(w).second) walkOnce(w);
  }

 private:
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  void walkOnce(QWidget* w) {
    // Windows of one name (Qt's file dialogs) keep apart by the order they came in.
    const std::string outer = FPrefix;
    FPrefix = std::to_string(++FWalkedCount) + ":";
    Window(w);
    FPrefix = outer;
    close(w);
  }

  static std::set<QWidget*> windowsShown() {
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !qobject_cast<QMenu*>(w) && w->windowType() != Qt::ToolTip) shown.insert(w);
    return shown;
  }

  static void close(QWidget* w) {
    // done, not reject: a wizard's reject asks first.
    if (auto* dialog = qobject_cast<QDialog*>(w))
      dialog->done(QDialog::Rejected);
    else
      w->close();
    settle();
  }

  void tabs(QWidget* top, std::set<QTabWidget*>& done) {
    collect(top);
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>())
      if (kOpeners.count(button->objectName()) && button->isVisible() && button->isEnabled() &&
          FOpened.insert(button).second) {
        Open([button] { button->click(); });
      }
    for (QTabWidget* t : top->findChildren<QTabWidget*>()) {
      if (!t->isVisible() || done.count(t)) continue;
      done.insert(t);
      const int keep = t->currentIndex();
      for (int i = 0; i < t->count(); ++i) {
        t->setCurrentIndex(i);
        settle();
        tabs(top, done);
      }
      t->setCurrentIndex(keep);
    }
  }

  void menu(QAction* action, const std::string& place) {
    if (action->isSeparator()) return;
    const std::string here = place + "/" + std::to_string(FActionRank[place]++);
    caption(nullptr, here, plain(action->text()));
    if (QMenu* sub = action->menu()) {
      // The menu fills itself as it opens.
      emit sub->aboutToShow();
      for (QAction* item : sub->actions()) menu(item, here);
      return;
    }
    if (!action->isEnabled() || kNotTriggered.count(action->objectName())) return;
    Open([action] { action->trigger(); });
  }

  void collect(QWidget* top) {
    caption(top, placeOf(top) + "/title", plain(top->windowTitle()));
    for (QWidget* w : top->findChildren<QWidget*>()) {
      if (!w->isVisible() || skipped(w)) continue;
      const std::string place = placeOf(w);
      if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty()) continue;
        caption(w, place, plain(label->text(), label->textFormat() == Qt::RichText));
        if (!label->wordWrap() && label->width() < label->minimumSizeHint().width())
          cut(place, label->text());
      } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        if (button->text().isEmpty()) continue;
        caption(w, place, plain(button->text()));
        int need = textWidth(button, button->text());
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
          need = 0;  // the caption is its tool tip
        else if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
          need = button->sizeHint().width();
        else if (!button->icon().isNull())
          need += button->iconSize().width();
        if (button->width() < need) cut(place, button->text());
      } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        if (group->title().isEmpty()) continue;
        caption(w, place, plain(group->title()));
        if (group->width() < textWidth(group, group->title()) + 8) cut(place, group->title());
      } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < bar->count(); ++i) {
          if (!bar->isTabVisible(i)) continue;
          caption(w, place + "/" + std::to_string(i), plain(bar->tabText(i)));
          if (bar->tabRect(i).width() < textWidth(bar, bar->tabText(i))) cut(place, bar->tabText(i));
        }
      } else if (auto* box = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < box->count(); ++i) caption(w, place + "/" + std::to_string(i), plain(box->itemText(i)));
      }
    }
  }

  void caption(QWidget*, const std::string& place, const std::string& text) {
    if (!text.empty()) Captions[FPrefix + place] = text;
  }

  void cut(const std::string& place, const QString& text) { Cut.insert(FPrefix + place + ": " + text.toStdString()); }

  int FWalkedCount = 0;
  std::string FPrefix;
  std::set<QAbstractButton*> FOpened;
  std::map<std::string, int> FActionRank;
};

struct TPass {
  TWalk Walk;
  std::vector<std::string> Notes;
  std::set<std::string> PaperNames;
};

// The program started in a new profile whose settings name language, walked whole.
TPass WalkProgram(const std::string& language, int32_t id) {
  TPass pass;
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(dir.file("Documents")));
  fs::create_directories(dir.file("home"));
  std::ofstream(dir.file("home/Vistrel.ini")) << "[View]\nLanguage=" << language << "\nLanguage2=" << id << "\n";
  lang::LangManager().SetNoteSink([&pass](const std::string& note) { pass.Notes.push_back(note); });
  std::string dataFolder;
  {
    // The windows the main window opens read the program's own state.
    TAppState& state = AppState();
    TDataModule data;
    auto window = test::OpenMainWindow({}, data, state, true);
    // The welcome dialog the start shows, then the window behind it.
    pass.Walk.Window(&window->Welcome());
    window->Welcome().CloseDialog();
    window->resize(1024, 700);
    pass.Walk.Window(window.get());
    pass.Walk.Menus(*window->menuBar());
    // The card creator, which only the welcome dialog opens: each of its steps.
    const std::string card = ShippedContent(state.AppFolder, "Vistrel templates") + "/Business cards/Contact card.vsl";
    for (int step = 0; step <= kCreatorLastIndex; ++step)
      pass.Walk.Open([&window, &card, step] {
        Tcreator& creator = window->Creator();
        QTimer::singleShot(0, &creator, [&creator, &card, step] {
          if (step > 0) creator.State().LoadDocument(card);
          for (int i = 0; i < step; ++i) creator.sBitBtn2->click();
        });
        creator.exec();
      });
    dataFolder = state.DataFolder;
    window->Document().SetModified(false);
    window->close();
  }
  // Read once the program has let go of its database.
  pass.PaperNames = paperNames(dataFolder);
  lang::LangManager().SetNoteSink(nullptr);
  qunsetenv("VISTREL_HOME");
  qunsetenv("XDG_DOCUMENTS_DIR");
  return pass;
}

template <class T>
std::string lines(const T& texts) {
  std::string all;
  for (const std::string& text : texts) all += "\n  " + text;
  return all;
}

TEST(EveryWindow, SpeaksPolishWholeAndLacksNoConstant) {
  const TPass english = WalkProgram("English", 1033);
  const TPass polish = WalkProgram("Polski", 1045);
  // The walk reached the windows behind the menus and the openers.
  EXPECT_GT(english.Walk.Captions.size(), 100u);
  // Every step of the card creator was walked.
  for (const char* page : {"sTabSheet1", "sTabSheet4", "sTabSheet2", "sTabSheet3"}) {
    bool reached = false;
    for (const auto& [place, text] : polish.Walk.Captions)
      reached = reached || (place.find(page) != std::string::npos && place.find("creator") != std::string::npos);
    EXPECT_TRUE(reached) << page;
  }
  EXPECT_TRUE(english.Walk.Captions.count("welcome/srecent1"));

  const std::set<std::string> alike = alikeInBothFiles();
  std::vector<std::string> untranslated;
  for (const auto& [place, text] : polish.Walk.Captions) {
    const auto found = english.Walk.Captions.find(place);
    if (found == english.Walk.Captions.end() || found->second != text) continue;
    const std::string words = wordsOf(text);
    if (words.empty() || polish.PaperNames.count(text)) continue;
    if (kSameInBoth.count(text) || kSameInBoth.count(words) || alike.count(text) || alike.count(words)) continue;
    untranslated.push_back(place + ": " + text);
  }
  EXPECT_TRUE(untranslated.empty()) << lines(untranslated);
  EXPECT_TRUE(english.Walk.Cut.empty()) << lines(english.Walk.Cut);
  EXPECT_TRUE(polish.Walk.Cut.empty()) << lines(polish.Walk.Cut);
  EXPECT_TRUE(english.Notes.empty()) << lines(english.Notes);
  EXPECT_TRUE(polish.Notes.empty()) << lines(polish.Notes);
}

}  // namespace
}  // namespace vistrel::app
