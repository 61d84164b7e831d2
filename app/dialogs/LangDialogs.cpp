/*
 * Shows message boxes and a one-line text prompt whose captions come from a built-in table indexed
 * by language, not from the system's translations. A message form is measured, laid out and wired
 * in one function, then positioned and run by another, which returns the pressed button's modal
 * result. Sizes derive from the average character of the form's font, so the layout grows with it.
 * The button set is a bit mask, and one bit number indexes the captions, object names and modal
 * results alike. The same module can also become the program-wide message box and relabel Qt's
 * file dialogs.
 */
#include "app/dialogs/LangDialogs.h"

#include "platform/lang/LangManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/qt/QtMessages.h"
#include "platform/qt/QtStrings.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace vistrel::app {
namespace {

// The texts exactly as the table of the design gives them (the English cells inside other rows
// and the "?" of row 5 included).
const TLangDialogTexts kRows[kLangDialogRows] = {
    // 0 English
    {{"Warning", "Error", "Information", "Confirm", ""},
     {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "No to all", "Yes to all", "Help", ""}},
    // 1 Russian
    {{"Предупреждение", "Oшибка", "Информация", "Запрос подтверждения", ""},
     {"Да", "Нет", "ОК", "Отмена", "Прервать", "Повторить", "Игнорировать", "Все", "Нет для всех",
      "Да для всех", "Справка", ""}},
    // 2 Portuguese
    {{"Aviso", "Erro", "Informação", "Confirmação", ""},
     {"Sim", "Não", "OK", "Cancelar", "Abortar", "Repetir", "Ignorar", "Tudo", "Não para Tudo",
      "Sim para Tudo", "Ajuda", ""}},
    // 3 Turkish
    {{"Uyarı", "Hata", "Bilgi", "Doğrulama", ""},
     {"Evet", "Hayır", "TAMAM", "Vazgeç", "Durdur", "Tekrar", "İptal", "Hepsi", "Hepsine hayır",
      "Hepsine evet", "Yardım", ""}},
    // 4 German
    {{"Warnung", "Fehler", "Information", "Bestätigung", ""},
     {"Ja", "Nein", "OK", "Abbrechen", "Abbrechen", "Wiederholen", "Ignorieren", "Alle", "Nein zu allen",
      "Ja zu allen", "Hilfe", ""}},
    // 5 Dutch
    {{"Waarschuwing", "Fout", "Informatie", "Bevestiging", ""},
     {"Ja", "Nee", "OK", "Annuleren", "Afbreken", "Herhalen", "Negeren", "Alles", "Nee op alles",
      "Ja op alles", "?", ""}},
    // 6 French
    {{"Avertissement", "Erreur", "Information", "Confirmation", ""},
     {"Oui", "Non", "OK", "Annuler", "Abandonner", "Réessayer", "Ignorer", "Tout", "Non pour tous",
      "Oui pour tous", "Aide", ""}},
    // 7 Greek
    {{"Προσοχη", "Σφαλμα", "Πληροφοριες", "Επιβεβαιωση", ""},
     {"Ναι", "Οχι", "OK", "Ακυρο", "Εγκαταληψη", "Επαναληψη", "Αγνοηση", "Ολα", "Όχι σε όλα", "Ναί σε όλα",
      "Βοήθεια", ""}},
    // 8 Spanish
    {{"Precaución", "Error", "Información", "Confirmación", ""},
     {"Si", "No", "OK", "Cancelar", "Abortar", "Reintentar", "Ignorar", "Todo", "No a todo", "Si a todo",
      "Ayuda", ""}},
    // 9 Polish
    {{"Uwaga", "Błąd", "Informacja", "Potwierdzenie", ""},
     {"Tak", "Nie", "OK", "Anuluj", "Przerwij", "Powtórz", "Ignoruj", "Wszystko", "Nie dla wszystkich",
      "Tak dla wszystkich", "Pomoc", ""}},
    // 10 Italian
    {{"Attenzione", "Errore", "Informazione", "Conferma", ""},
     {"Si", "No", "OK", "Cancella", "Annulla", "Riprova", "Ignora", "Tutto", "No a Tutto", "Si a Tutto",
      "Aiuto", ""}},
    // 11 Czech
    {{"Upozornění", "Chyba", "Informace", "Potvrdit", ""},
     {"Ano", "Ne", "OK", "Zrušit", "Zrušit", "Opakovat", "Ignorovat", "Všechny", "Ne pro všechny",
      "Ano pro všechny", "Pomoc", ""}},
    // 12 Bulgarian
    {{"Внимание", "Грешка", "Информация", "Потвърждение", ""},
     {"Да", "Не", "Добре", "Отказ", "Откажи", "Повтори", "Остави", "Всички", "Не за Всички", "Да за Всички",
      "Помощ", ""}},
    // 13 Hungarian
    {{"Figyelmeztetés", "Hiba", "Információ", "Jóváhagyás", ""},
     {"Igen", "Nem", "Rendben", "Mégsem", "Megszakít", "Újra", "Kihagy", "Mind", "Egyiket sem", "Mindegyiket",
      "Súgó", ""}},
    // 14 Ukrainian
    {{"Увага", "Помилка", "Інформація", "Підтвердити", ""},
     {"Так", "Ні", "OK", "Відміна", "Перервати", "Повторити", "Ігнорувати", "Все", "No to all", "Yes to all",
      "Допомога", ""}},
    // 15 Chinese (traditional characters)
    {{"注意", "錯誤", "資訊", "確定", ""},
     {"是", "否", "確定", "取消", "關於", "重試", "忽略", "全部", "No to all", "Yes to all", "說明", ""}},
    // 16 Swedish
    {{"Varning", "Fel", "Information", "Bekräfta", ""},
     {"Ja", "Nej", "OK", "Avbryt", "Avbryt", "Försök igen", "Ignorera", "Alla", "No to all", "Yes to all",
      "Hjälp", ""}},
    // 17 Danish
    {{"Advarsel", "Fejl", "Information", "Bekræft", ""},
     {"Ja", "Nej", "OK", "Fortryd", "Afbryd", "Prøv igen", "Ignorer", "Alle", "No to all", "Yes to all",
      "Hjælp", ""}},
    // 18 Romanian
    {{"Atentie", "Eroare", "Informatii", "Confirma", ""},
     {"Da", "Nu", "OK", "Renunta", "Renunta", "Reincearca", "Ignora", "Tot", "No to all", "Yes to all",
      "Ajutor", ""}},
    // 19 Hebrew
    {{"אזהרה", "שגיאה", "אינפורמציה", "אישור", ""},
     {"כן", "לא", "OK", "ביטול", "נטוש", "נסה שנית", "התעלם", "הכל", "No to all", "Yes to all", "עזרה", ""}},
    // 20 South Slavic, Latin script
    {{"Upozorenje", "Greška", "Informacija", "Potvrditi", ""},
     {"Da", "Ne", "OK", "Odustani", "Prekini", "Pokušaj ponovo", "Zanemari", "Sve", "No to all", "Yes to all",
      "Pomoć", ""}},
    // 21 South Slavic, Latin script without diacritics
    {{"Upozorenje", "Greska", "Informacija", "Potvrda", ""},
     {"Da", "Ne", "OK", "Odustani", "Prekini", "Ponovi", "Zanemari", "Sve", "No to all", "Yes to all",
      "Pomoc", ""}},
    // 22 South Slavic, Latin script (same texts as index 20)
    {{"Upozorenje", "Greška", "Informacija", "Potvrditi", ""},
     {"Da", "Ne", "OK", "Odustani", "Prekini", "Pokušaj ponovo", "Zanemari", "Sve", "No to all", "Yes to all",
      "Pomoć", ""}},
    // 23 Korean
    {{"경고", "에러", "정보", "승인", ""},
     {"예", "아니요", "확인", "취소", "중지", "재시도", "무시", "전체", "No to all", "Yes to all", "도움말",
      ""}},
    // 24 Norwegian
    {{"Advarsel", "Feil", "Informasjon", "Bekreft", ""},
     {"Ja", "Nei", "OK", "Avbryt", "Avbryt", "Prøv igjen", "Ignorer", "Alle", "Nei til alle", "Ja til alt",
      "Hjelp", ""}},
    // 25 Persian
    {{"هشدار", "خطا", "اطلاعات", "تایید", ""},
     {"بله", "خیر", "قبول", "لغوکردن", "خاتمه دادن", "سعی مجدد", "نادیده گرفتن", "همه", "No to all",
      "Yes to all", "راهنما", ""}},
    // 26 Arabic
    {{"تحذير", "خطأ", "معلومات", "تأكيد", ""},
     {"نعم", "لا", "OK", "إلغاء الأمر", "مقاطعة", "محاولة", "تجاهل", "الكل", "No to all", "Yes to all",
      "تعليمات", ""}},
    // 27 Finnish
    {{"Varoitus", "Error", "Tietoja", "Varmistus", ""},
     {"Kyllä", "Ei", "OK", "Peruuta", "Poistu", "Yritä uudelleen", "Sivuuta", "Kaikki", "No to all",
      "Yes to all", "Apua", ""}},
    // 28 Slovak
    {{"Upozornenie", "Chyba", "Informácia", "Potvrdiť", ""},
     {"Áno", "Nie", "OK", "Zrušiť", "Zrušiť", "Opakovať", "Ignorovať", "Všetky", "No to all", "Yes to all",
      "Help", ""}},
    // 29 Slovenian
    {{"Opozorilo", "Napaka", "Informacija", "Potrditev", ""},
     {"Da", "Ne", "Vredu", "Opusti", "Prekini", "Ponovi", "Prezri", "Vse", "No to all", "Yes to all", "Pomoč",
      ""}},
    // 30 Armenian
    {{"Զգուշացում", "Սխալ", "Տեղեկություն", "Հաստատեք", ""},
     {"Այո", "Ոչ", "ԼԱՎ", "Չեղարկել", "Ընդհատել", "Կրկնել", "Ignore", "Բոլորը", "No to all", "Yes to all",
      "Օգնություն", ""}},
};

// Object names, by button bit. They stay the same in each language, so a button can be found
// without knowing its caption.
constexpr const char* kButtonNames[12] = {"Yes",    "No",  "OK",      "Cancel",   "Abort", "Retry",
                                          "Ignore", "All", "NoToAll", "YesToAll", "Help",  ""};
// Results by button bit, in the same order as the names and the table's captions. mrNone marks a
// button that does not close the form, as with Help.
constexpr int32_t kModalResults[12] = {mrYes,    mrNo,  mrOk,      mrCancel,   mrAbort, mrRetry,
                                       mrIgnore, mrAll, mrNoToAll, mrYesToAll, mrNone,  mrNone};

// Holds the one handler shared by the setter and the Help buttons. Being a local static, it is
// built on first use, so it is ready even if called during start-up of other globals.
std::function<void(int32_t)>& applicationHelp() {
  static std::function<void(int32_t)> help;
  return help;
}

// Windows' MulDiv: n * size / d rounded to nearest, halves away from zero.
int mulDiv(int n, int size, int d) {
  // 50 * 7 / 4 is 87.5 and gives 88. Working in double keeps the fraction until the rounding and
  // the product from overflowing int.
  return static_cast<int>(std::lround(static_cast<double>(n) * size / d));
}

// Falls back to 1024 x 768 when Qt reports no screen, so that sizes computed from it stay usable.
QRect screenRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// Needs the form's final size, so call it after setFixedSize. A form 300 wide on a 1024 wide
// screen lands at 512 - 150 = 362.
void centreOnScreen(QWidget& form) {
  const QRect screen = screenRect();
  form.move(screen.width() / 2 - form.width() / 2, screen.height() / 2 - form.height() / 2);
}

// Confirmation takes the default branch. mtCustom would too, but the message form creates no icon
// for it.
QStyle::StandardPixmap iconFor(TMsgDlgType type) {
  switch (type) {
    case mtWarning:
      return QStyle::SP_MessageBoxWarning;
    case mtError:
      return QStyle::SP_MessageBoxCritical;
    case mtInformation:
      return QStyle::SP_MessageBoxInformation;
    default:
      return QStyle::SP_MessageBoxQuestion;
  }
}

// Passing the length keeps text after an embedded zero byte, which a plain C string conversion
// would cut.
QString text(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A dialog whose Escape presses its Cancel button and whose close box gives mrCancel.
class TInputForm : public QDialog {
 public:
  // Set by whoever builds the form; while it is null, Escape is swallowed without effect.
  QPushButton* CancelButton = nullptr;
  // QDialog would end with 0 here; done(mrCancel) keeps the result within the modal codes.
  void reject() override { done(mrCancel); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      if (CancelButton) CancelButton->click();
      return;
    }
    QDialog::keyPressEvent(event);
  }
};

}  // namespace

// An index outside the table, such as -1, falls back to row 0, English. The reference points into
// static data, so it stays valid after the call.
const TLangDialogTexts& LangDialogTexts(int32_t index) {
  return kRows[index >= 0 && index < kLangDialogRows ? index : 0];
}

// Replaces any earlier handler. An empty function is allowed and leaves the Help button without
// effect.
void SetApplicationHelp(std::function<void(int32_t helpContext)> help) {
  applicationHelp() = std::move(help);
}

// Averages the 52 Latin letters with integer division, so a total advance of 390 gives 7, not 7.5.
// The callers use the result as the base of their layout units.
QSize GetAveCharSize(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return QSize(width / 52, metrics.height());
}

// The font has to be set here, before anything is measured, because the layout code takes its
// sizes from form->font().
TMessageForm::TMessageForm() : QDialog(nullptr) { setFont(QApplication::font("QMessageBox")); }

// Reached through the close box, for example; gives mrCancel even when the form has no Cancel
// button.
void TMessageForm::reject() { done(mrCancel); }

// Escape clicks the button registered as cancel button, so the result is that button's own,
// perhaps mrNo or mrOk. With none registered the key is swallowed and the form stays open. It must
// not reach QDialog, whose handling would call reject and give mrCancel.
void TMessageForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    if (FCancelButton) FCancelButton->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Builds the form without showing it, so the caller can still move it or set its help context.
// Panel, icon, label and buttons are children of the form and are deleted with it.
std::unique_ptr<TMessageForm> LangCreateMessageDialog(const std::string& msg, TMsgDlgType dlgType,
                                                      TMsgDlgButtons buttons, int32_t langIndex) {
  const TLangDialogTexts& row = LangDialogTexts(langIndex);
  auto form = std::make_unique<TMessageForm>();
  form->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowCloseButtonHint);
  // Layout units: a quarter of the average character's width across, an eighth of its height down.
  // For an average of 7 x 16 the margins are 14 and 16, the spacings 18 and 20, a button 88 x 28
  // and the gap between buttons 7.
  const QSize ave = GetAveCharSize(form->font());
  const int horzMargin = mulDiv(8, ave.width(), 4);
  const int vertMargin = mulDiv(8, ave.height(), 8);
  const int horzSpacing = mulDiv(10, ave.width(), 4);
  const int vertSpacing = mulDiv(10, ave.height(), 8);
  const int buttonWidth = mulDiv(50, ave.width(), 4);
  const int buttonHeight = mulDiv(14, ave.height(), 8);
  const int buttonSpacing = mulDiv(4, ave.width(), 4);

  const QString message = text(msg);
  // The message wraps at half the screen's width and takes the height it needs. An empty message
  // keeps a null rectangle, whose right and bottom are -1, so the + 1 below yields a size of zero.
  const QRect textRect = message.isEmpty()
                             ? QRect()
                             : QFontMetrics(form->font())
                                   .boundingRect(QRect(0, 0, screenRect().width() / 2, 0),
                                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, message);
  const bool hasIcon = dlgType != mtCustom;
  int iconTextWidth = std::max(0, textRect.right() + 1);
  int iconTextHeight = std::max(0, textRect.bottom() + 1);
  // The icon adds its 32 pixels and a spacing to the width, and sets a least height of 32 for
  // short messages.
  if (hasIcon) {
    iconTextWidth += horzSpacing + 32;
    iconTextHeight = std::max(iconTextHeight, 32);
  }

  int buttonCount = 0;
  for (int b = 0; b < 12; ++b)
    if (buttons & (1u << b)) ++buttonCount;
  // Two buttons of 88 with a gap of 7 make 183. The zero case is separate because the formula
  // would give minus one gap.
  const int groupWidth = buttonCount ? buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing : 0;

  // With the sizes above, a 200 x 16 message with an icon and two buttons gives max(200 + 18 + 32,
  // 183) + 28 = 278 across and 32 + 28 + 20 + 32 = 112 down.
  const int clientWidth = std::max(iconTextWidth, groupWidth) + 2 * horzMargin;
  const int clientHeight = iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin;
  form->setFixedSize(clientWidth, clientHeight);
  centreOnScreen(*form);
  form->setWindowTitle(dlgType == mtCustom ? QGuiApplication::applicationDisplayName()
                                           : QString::fromUtf8(row.Captions[dlgType]));

  auto* panel = new QFrame(form.get());
  panel->setObjectName("Panel");
  panel->setGeometry(0, 0, clientWidth, clientHeight);
  if (hasIcon) {
    auto* image = new QLabel(panel);
    image->setObjectName("Image");
    image->setGeometry(horzMargin, vertMargin, 32, 32);
    image->setPixmap(form->style()->standardIcon(iconFor(dlgType), nullptr, form.get()).pixmap(32, 32));
  }
  auto* label = new QLabel(message, panel);
  label->setObjectName("Message");
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(horzMargin + (hasIcon ? 32 + horzSpacing : 0), vertMargin,
                     std::max(0, textRect.right() + 1), std::max(0, textRect.bottom() + 1));

  // OK is preferred, then Yes, then Retry. If the set holds none of them, no button matches in the
  // loop and the form's default button is not set here.
  const TMsgDlgBtn defaultButton = (buttons & (1u << mbOK))    ? mbOK
                                   : (buttons & (1u << mbYes)) ? mbYes
                                                               : mbRetry;
  // What Escape presses: Cancel if shown, else No, else OK. A Yes and No form therefore answers
  // mrNo, while a set without these three registers no cancel button.
  const TMsgDlgBtn cancelButton = (buttons & (1u << mbCancel)) ? mbCancel
                                  : (buttons & (1u << mbNo))   ? mbNo
                                                               : mbOK;
  // Centres the row: (278 - 183) / 2 = 47 in the example. The top is 32 + 16 + 20 = 68, and 68 +
  // 28 leaves the bottom margin of 16.
  int left = (clientWidth - groupWidth) / 2;
  const int top = iconTextHeight + vertMargin + vertSpacing;
  // The click handlers capture this plain pointer, since the unique_ptr is handed to the caller.
  // It stays good for them because the buttons die with the form.
  TMessageForm* owner = form.get();
  for (int b = 0; b < 12; ++b) {
    // Buttons appear in bit order, whatever order the caller combined them in.
    if (!(buttons & (1u << b))) continue;
    auto* button = new QPushButton(QString::fromUtf8(row.Buttons[b]), panel);
    button->setObjectName(kButtonNames[b]);
    button->setGeometry(left, top, buttonWidth, buttonHeight);
    left += buttonWidth + buttonSpacing;
    const int32_t result = kModalResults[b];
    // Help leaves the form open. Handler and help context are read at the click, so a context set
    // after the form was built still counts.
    if (b == mbHelp) {
      QObject::connect(button, &QPushButton::clicked, owner, [owner]() {
        if (applicationHelp()) applicationHelp()(owner->GetHelpContext());
      });
    } else if (result != mrNone) {
      QObject::connect(button, &QPushButton::clicked, owner, [owner, result]() { owner->done(result); });
    }
    if (b == defaultButton) {
      button->setDefault(true);
      button->setFocus();
      owner->SetDefaultButton(button);
    }
    if (b == cancelButton) owner->SetCancelButton(button);
  }
  return form;
}

// A negative x or y keeps the centred position on that axis: x = 100 with y = -1 moves the form
// sideways only. The move must follow the creation, which centres the form itself. Returns the
// result passed to done, mrCancel for the close box.
int32_t LangMessageDlgPos(const std::string& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons,
                          int32_t helpCtx, int32_t x, int32_t y, int32_t langIndex) {
  const std::unique_ptr<TMessageForm> form = LangCreateMessageDialog(msg, dlgType, buttons, langIndex);
  form->SetHelpContext(helpCtx);
  if (x >= 0) form->move(x, form->y());
  if (y >= 0) form->move(form->x(), y);
  return form->exec();
}

int32_t LangMessageDlg(const std::string& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int32_t helpCtx,
                       int32_t langIndex) {
  return LangMessageDlgPos(msg, dlgType, buttons, helpCtx, -1, -1, langIndex);
}

// Returns true and writes value only when OK ends the form; on any other ending value keeps its
// old text. An empty entry accepted with OK counts as an answer and returns true.
bool LangInputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                    int32_t langIndex) {
  const TLangDialogTexts& row = LangDialogTexts(langIndex);
  TInputForm form;
  form.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  form.setWindowTitle(text(caption));
  const QSize ave = GetAveCharSize(form.font());
  // The same units as in the message form: at 7 x 16, h(180) is 315 and v(63) is 126.
  const auto h = [&](int n) { return mulDiv(n, ave.width(), 4); };
  const auto v = [&](int n) { return mulDiv(n, ave.height(), 8); };
  form.setFixedSize(h(180), v(63));
  centreOnScreen(form);

  auto* label = new QLabel(text(prompt), &form);
  label->setObjectName("Prompt");
  label->setTextFormat(Qt::PlainText);
  label->move(h(8), v(8));
  // Gives the label its size from its text, as no layout does so. The edit below takes its left
  // edge from the label: 8 + 164 + 8 fills the 180 units.
  label->adjustSize();
  auto* edit = new QLineEdit(&form);
  edit->setObjectName("Edit");
  // The limit is set before the text, so a longer initial value is cut to 255 characters. The
  // selection comes after setText, which would clear it.
  edit->setMaxLength(255);
  edit->setText(text(value));
  edit->selectAll();
  edit->setGeometry(label->x(), v(19), h(164), edit->sizeHint().height());
  auto* ok = new QPushButton(QString::fromUtf8(row.Buttons[mbOK]), &form);
  ok->setObjectName("OK");
  // The pair is centred: OK covers units 38 to 88, Cancel 92 to 142, leaving 38 of the 180 on
  // either side.
  ok->setGeometry(h(38), v(41), h(50), v(14));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QString::fromUtf8(row.Buttons[mbCancel]), &form);
  cancel->setObjectName("Cancel");
  cancel->setGeometry(h(92), v(41), h(50), v(14));
  // Without this link Escape would do nothing in the form.
  form.CancelButton = cancel;
  QObject::connect(ok, &QPushButton::clicked, &form, [&form]() { form.done(mrOk); });
  QObject::connect(cancel, &QPushButton::clicked, &form, [&form]() { form.done(mrCancel); });
  edit->setFocus();
  if (form.exec() != mrOk) return false;
  value = edit->text().toStdString();
  return true;
}

// Message boxes must appear even if the language lookup fails, so an EVistrelError gives English.
// Other exceptions pass through to the caller.
int32_t MessageLanguage() {
  try {
    return lang::LangWarningIndex();
  } catch (const EVistrelError&) {
    return 0;
  }
}

// Replaces the handler behind the program's message boxes. The widget passed in is not used, as
// message forms have no parent and centre on the screen. Kinds other than error, information and
// confirmation show as warnings, and button sets other than the two tested get mbOKOnly.
void InstallProgramMessageBox() {
  qt::SetProgramMessageBox([](QWidget*, qt::TMessageKind kind, qt::TMessageButtons buttons, const std::string& text) {
    const TMsgDlgType type = kind == qt::TMessageKind::mkError         ? mtError
                             : kind == qt::TMessageKind::mkInformation ? mtInformation
                             : kind == qt::TMessageKind::mkConfirmation ? mtConfirmation
                                                                        : mtWarning;
    const TMsgDlgButtons shown = buttons == qt::TMessageButtons::mbYes     ? mbYesOnly
                                 : buttons == qt::TMessageButtons::mbYesNo ? mbYesNo
                                                                           : mbOKOnly;
    // The language is looked up for each message, so a change of language takes effect with the
    // next one.
    const int32_t answer = LangMessageDlg(text, type, shown, 0, MessageLanguage());
    // Yes and OK count as agreement, everything else as refusal. Where OK doubles as the cancel
    // button, Escape thus gives true but the close box, with mrCancel, false.
    return answer == mrYes || answer == mrOk;
  });
}

// Call it after setting the dialog's accept mode, which decides here between the save and open
// captions. The texts are fetched once, so a later change of mode or language needs another call.
void LangFileDialogTexts(QFileDialog& dialog) {
  using qt::lc;
  dialog.setLabelText(QFileDialog::LookIn, lc("dlgLookIn"));
  dialog.setLabelText(QFileDialog::FileName, lc("dlgFileName"));
  dialog.setLabelText(QFileDialog::FileType, lc("dlgFileType"));
  dialog.setLabelText(QFileDialog::Accept, lc(dialog.acceptMode() == QFileDialog::AcceptSave ? "dlgSave" : "dlgOpen"));
  dialog.setLabelText(QFileDialog::Reject, lc("dlgcancel"));
}

}  // namespace vistrel::app
