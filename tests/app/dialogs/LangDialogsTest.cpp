// test-label: settings
#include "app/dialogs/LangDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <fstream>

#include "platform/lang/LangManager.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Looks a button up by its object name, not its caption, so the same call works in each language
// row. The result is null when the dialog has no such button, which the tests use to show that one
// is absent.
QPushButton* button(QWidget* form, const char* name) { return form->findChild<QPushButton*>(name); }

// Sends the key straight to the focused child, or to the form when nothing has focus. sendEvent
// returns only after the event was handled, so a caller can check the form's state on the next
// line.
void press(QWidget* form, Qt::Key key) {
  QWidget* target = form->focusWidget() ? form->focusWidget() : form;
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &down);
}

// Runs show, which enters a modal loop; act gets the modal box once the loop runs. A box act
// leaves open is closed, so a failing test cannot hang.
template <typename Show>
int runModal(Show show, const std::function<void(QWidget*)>& act) {
  // Posted before show because show blocks in the modal loop: the timer can fire only once that
  // loop runs, when the box is already the active modal widget.
  QTimer::singleShot(0, [act]() {
    QWidget* form = QApplication::activeModalWidget();
    ASSERT_TRUE(form);
    act(form);
    // The form is the timer's context object, so the pending close is dropped if the form is
    // destroyed first.
    if (form->isVisible()) QTimer::singleShot(0, form, [form]() { form->close(); });
  });
  return show();
}

// Indexes 31, 255 and -1 lie outside the table and must give the same English texts as row 0.
TEST(LangDialogs, LanguageRowsAndAnIndexOutOfRange) {
  const struct {
    int Index;
    const char* Caption;
    const char* Yes;
    const char* No;
  } rows[] = {
      {0, "Warning", "Yes", "No"},  {15, "注意", "是", "否"},     {30, "Զգուշացում", "Այո", "Ոչ"},
      {9, "Uwaga", "Tak", "Nie"},   {31, "Warning", "Yes", "No"}, {255, "Warning", "Yes", "No"},
      {-1, "Warning", "Yes", "No"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Index);
    const auto form = LangCreateMessageDialog("Delete?", mtWarning, mbYesNo, row.Index);
    EXPECT_EQ(form->windowTitle().toStdString(), row.Caption);
    EXPECT_EQ(button(form.get(), "Yes")->text().toStdString(), row.Yes);
    EXPECT_EQ(button(form.get(), "No")->text().toStdString(), row.No);
    // The button set decides which buttons exist: mbYesNo must not create a Cancel button.
    EXPECT_FALSE(button(form.get(), "Cancel"));
  }
  EXPECT_STREQ(LangDialogTexts(5).Buttons[mbHelp], "?");
  EXPECT_STREQ(LangDialogTexts(1).Captions[mtError], "O\xd1\x88\xd0\xb8\xd0\xb1\xd0\xba\xd0\xb0");  // Latin O
  EXPECT_STREQ(LangDialogTexts(22).Buttons[mbRetry], LangDialogTexts(20).Buttons[mbRetry]);
  for (int i = 0; i < kLangDialogRows; ++i) {
    EXPECT_STREQ(LangDialogTexts(i).Captions[mtCustom], "");
    EXPECT_STREQ(LangDialogTexts(i).Buttons[mbClose], "");
  }
}

// Callers take the row from the constant "warning" of the current language file.
TEST(LangDialogs, WarningConstantPicksTheRow) {
  test::TempDir dir;
  for (const auto& [value, caption] : {std::pair{"15", "注意"}, {"42", "Warning"}, {"9", "Uwaga"}}) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Open reads it.
    std::ofstream(dir.file("english.lng")) << "[Constants]\nwarning=" << value << "\n";
    ASSERT_TRUE(lang::LangManager().Open(dir.path().string()));
    EXPECT_EQ(LangCreateMessageDialog("x", mtWarning, mbYesNo, lang::LangWarningIndex())
                  ->windowTitle()
                  .toStdString(),
              caption);
  }
  // The language manager is shared by the whole process, so the shipped texts are loaded again for
  // the tests that follow.
  lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
}

TEST(LangDialogs, EscapeAndEnterForTheFourButtonSets) {
  const struct {
    TMsgDlgButtons Buttons;
    Qt::Key Key;
    int Expected;
  } cases[] = {
      {mbYesNo, Qt::Key_Escape, mrNo},           {mbYesNo, Qt::Key_Return, mrYes},
      {mbYesNoCancel, Qt::Key_Escape, mrCancel}, {mbYesNoCancel, Qt::Key_Return, mrYes},
      {mbOKOnly, Qt::Key_Return, mrOk},          {mbOKOnly, Qt::Key_Escape, mrOk},
      {mbYesOnly, Qt::Key_Return, mrYes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Buttons << " " << c.Key);
    // The box's modal result comes back through runModal, so each case checks the key's whole path
    // to the returned value.
    const int result = runModal([&] { return LangMessageDlg("Question", mtConfirmation, c.Buttons, 0, 0); },
                                [&](QWidget* form) { press(form, c.Key); });
    EXPECT_EQ(result, c.Expected);
  }
  // {Yes} has no Cancel button: Escape does nothing, the close box gives Cancel.
  bool openAfterEscape = false;
  const int result = runModal([] { return LangMessageDlg("Done", mtInformation, mbYesOnly, 0, 9); },
                              [&](QWidget* form) {
                                press(form, Qt::Key_Escape);
                                openAfterEscape = form->isVisible();
                                form->close();
                              });
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(result, mrCancel);
}

TEST(LangDialogs, LayoutInDialogUnits) {
  const auto empty = LangCreateMessageDialog("", mtCustom, mbYesNoCancel, 0);
  const QSize ave = GetAveCharSize(empty->font());
  // A horizontal unit is a quarter of the average character width, and the added 2 rounds to
  // nearest. With a width of 7, the margin is 58 / 4 = 14, a button 352 / 4 = 88 and the gap 30 /
  // 4 = 7, so three buttons take 278 and the form 306.
  const int margin = (8 * ave.width() + 2) / 4, width = (50 * ave.width() + 2) / 4,
            gap = (4 * ave.width() + 2) / 4;
  const int group = 3 * width + 2 * gap;
  EXPECT_EQ(empty->width(), group + 2 * margin);
  const QPushButton* yes = button(empty.get(), "Yes");
  const QPushButton* cancel = button(empty.get(), "Cancel");
  EXPECT_EQ(yes->x(), margin);
  // QRect's right() is the last pixel inside the rectangle, hence the 1 added to get the edge.
  EXPECT_EQ(cancel->geometry().right() + 1, margin + group);
  EXPECT_FALSE(empty->findChild<QLabel*>("Image"));
  // mtCustom has an empty caption in each row, so the title falls back to the application's
  // display name.
  QGuiApplication::setApplicationDisplayName("Vistrel");
  EXPECT_EQ(LangCreateMessageDialog("", mtCustom, mbOKOnly, 4)->windowTitle(), "Vistrel");

  const std::string text(400, 'w');
  const auto wide = LangCreateMessageDialog(text, mtError, mbOKOnly, 0);
  const QLabel* message = wide->findChild<QLabel*>("Message");
  ASSERT_TRUE(message);
  ASSERT_TRUE(wide->findChild<QLabel*>("Image"));
  EXPECT_EQ(message->x(), margin + 32 + (10 * ave.width() + 2) / 4);
  EXPECT_GE(message->height(), ave.height());
  // Vertical units are eighths of the character height: a margin of 8 units, the taller of the
  // 32-pixel icon and the text, then a gap of 10 units.
  EXPECT_EQ(button(wide.get(), "OK")->y(),
            std::max(32, message->height()) + (8 * ave.height() + 4) / 8 + (10 * ave.height() + 4) / 8);
  EXPECT_TRUE(button(wide.get(), "OK")->isDefault());
  // A lone OK is the default and the cancel button at once, which is why Escape on mbOKOnly
  // answers mrOk.
  EXPECT_EQ(wide->GetCancelButton(), button(wide.get(), "OK"));
}

TEST(LangDialogs, HelpButtonCallsTheHelpWithTheContext) {
  int asked = -1;
  SetApplicationHelp([&](int32_t context) { asked = context; });
  const int result = runModal(
      [] {
        return LangMessageDlg("?", mtInformation, MsgButtons({mbOK, mbHelp}), 77, 0);
      },
      [](QWidget* form) {
        // Help must leave the box open: the OK click after it is what ends the loop with mrOk.
        button(form, "Help")->click();
        button(form, "OK")->click();
      });
  EXPECT_EQ(asked, 77);
  EXPECT_EQ(result, mrOk);
  // The handler holds a reference to the local variable asked, so it has to be removed before the
  // test returns.
  SetApplicationHelp(nullptr);
}

TEST(LangDialogs, InputQueryKeepsAtMost255CharactersAndCancelLeavesTheValue) {
  std::string value = "old";
  EXPECT_FALSE(runModal([&] { return LangInputQuery("Table", "Name:", value, 9) ? 1 : 0; },
                        [](QWidget* form) {
                          EXPECT_EQ(button(form, "Cancel")->text(), "Anuluj");
                          form->findChild<QLineEdit*>()->setText("new");
                          press(form, Qt::Key_Escape);
                        }));
  EXPECT_EQ(value, "old");
  EXPECT_TRUE(runModal([&] { return LangInputQuery("Table", "Name:", value, 0) ? 1 : 0; },
                       [](QWidget* form) {
                         auto* edit = form->findChild<QLineEdit*>();
                         // The current value starts out selected, so typing replaces it.
                         EXPECT_EQ(edit->selectedText(), "old");
                         // This letter takes two bytes in UTF-8, so the 255 characters kept are
                         // 510 bytes; a limit counted in bytes would fail the check below.
                         edit->setText(QString(300, QChar(0x0105)));
                         button(form, "OK")->click();
                       }));
  EXPECT_EQ(value, QString(255, QChar(0x0105)).toStdString());
}

}  // namespace
}  // namespace vistrel::app
