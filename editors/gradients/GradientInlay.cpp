/*
 * Builds the gradient effect's panel in code and keeps panel and effect in step. Changes made by
 * the user run through write, whose callback sets the effect; RefreshEffect carries the effect's
 * values back, holding the signals of the radio buttons, sliders and lists so that they do not
 * write again. The direction and fill-method lists fetch their pictures from one shared sample
 * cache while painting, so they follow whatever effect is bound then. The gallery applies preset
 * files, and Save writes the effect as a new one and fills the gallery again.
 */
#include "editors/gradients/GradientInlay.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include "docengine/raster/dtpGraphics.h"
#include "editors/BusyWindow.h"
#include "editors/colour/ColorSelect.h"
#include "editors/gradients/GradBuilder.h"
#include "editors/gradients/GradientPresetFile.h"
#include "editors/gradients/GradientSources.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {

namespace {

// Null both for no effect and for an effect of another class, so callers need only one test.
TdtpGradientEffect* gradientOf(TdtpEffect* effect) { return dynamic_cast<TdtpGradientEffect*>(effect); }

// A QImage over a foreign buffer does not own its pixels, and the cache frees its bitmaps once the
// effect changes; copy() gives the caller pixels of its own. Rows are taken as packed at 4 bytes a
// pixel, so a sample 100 wide has a stride of 400. Without a sample the image is null and the
// painters draw none.
QImage sampleImage(const gr32::TBitmap32* sample) {
  if (!sample || sample->GetWidth() <= 0) return {};
  return QImage(reinterpret_cast<const uchar*>(sample->GetBits()), sample->GetWidth(), sample->GetHeight(),
                sample->GetWidth() * 4, QImage::Format_ARGB32)
      .copy();
}

// The picture of an item: a square of side (item height - 4), 32 pixels in and 2 down; no text.
QRect sampleRect(const QRect& item) { return QRect(item.left() + 32, item.top() + 2, item.height() - 4, item.height() - 4); }

}  // namespace

// The direction and fill-method lists: items 32 high, each drawn as the gradient it would give.
class TGradientSampleCombo : public QComboBox {
 public:
  using TSample = std::function<QImage(int32_t item)>;
  TGradientSampleCombo(const char* name, TSample sample, QWidget* parent) : QComboBox(parent), FSample(std::move(sample)) {
    setObjectName(name);
    // setItemDelegate takes no ownership; the delegate is freed as a child of the combo, which it
    // also keeps a reference to.
    setItemDelegate(new TDelegate(*this));
    setMinimumHeight(36);
  }

 protected:
  // Paints the closed combo. The style draws only the frame and arrow, never the label element, so
  // the names held by the items do not show; the current item's picture is then drawn over the
  // edit field.
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // An index of -1 means that no item is chosen, and the field stays empty.
    if (currentIndex() >= 0) {
      const QImage image = FSample(currentIndex());
      // The cap of 32 keeps the picture no larger than in the open list: a field 40 high gives 28,
      // the side of a list picture, and one 30 high gives 26.
      const int32_t side = std::min(field.height(), 32) - 4;
      if (!image.isNull()) p.drawImage(QRect(field.left() + 32, field.center().y() - side / 2, side, side), image);
    }
  }

 private:
  class TDelegate : public QStyledItemDelegate {
   public:
    explicit TDelegate(TGradientSampleCombo& combo) : QStyledItemDelegate(&combo), FCombo(combo) {}
    // The row is handed on as the item number, so the items must stand in the order of the
    // effect's own direction or fill-method numbers. A null picture leaves just the background,
    // which still shows the selection.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
      const bool chosen = option.state & QStyle::State_Selected;
      painter->fillRect(option.rect, chosen ? option.palette.highlight() : option.palette.base());
      const QImage image = FCombo.FSample(index.row());
      if (!image.isNull()) painter->drawImage(sampleRect(option.rect), image);
    }
    // The height of 32 fixes the picture's side in sampleRect at 32 - 4 = 28.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(100, 32); }

   private:
    TGradientSampleCombo& FCombo;
  };
  // Asked on each paint, so it has to be cheap for an unchanged effect; the sample cache behind it
  // sees to that.
  TSample FSample;
};

TfrGradientInlay::TfrGradientInlay(QWidget* parent) : TEffectInlay("frGradientInlay", "frgradientinlay.Title", parent) {
  // The click handlers read this member when they run, so a replacement set after construction
  // takes effect.
  RunBuilder = [this](TGradBuilderRules& builder) { return RunGradBuilder(builder, this); };

  // Auto-exclusive radio buttons exclude each other within one parent. The four channel buttons
  // get a parent of their own, so choosing one does not uncheck the palette choice in GroupBox1.
  auto* replaceRow = new QWidget(this);
  auto* replaceLine = new QHBoxLayout(replaceRow);
  replaceLine->setContentsMargins(0, 2, 0, 2);
  auto* lbReplace = captioned(new QLabel(replaceRow), "frgradientinlay.Replace");
  lbReplace->setObjectName("lbReplace");
  replaceLine->addWidget(lbReplace);
  const char* names[] = {"rbRed", "rbGreen", "rbBlue", "rbAlpha"};
  const char* captions[] = {"frgradientinlay.R", "frgradientinlay.G", "frgradientinlay.B", "frgradientinlay.Alpha"};
  for (int32_t i = 0; i < 4; ++i) {
    auto* rb = captioned(new QRadioButton(replaceRow), captions[i]);
    rb->setObjectName(names[i]);
    replaceLine->addWidget(rb);
    FReplace.push_back(rb);
    // The position in FReplace is the channel number, which Replace() and RefreshEffect rely on.
    // The clicked signal comes from the user and not from setChecked, so a refresh does not write
    // back.
    connect(rb, &QRadioButton::clicked, this, [this, i] { write<TdtpGradientEffect>([i](auto& e) { e.SetReplace(i); }); });
  }
  replaceLine->addStretch(1);
  Content().addWidget(replaceRow);

  auto* GroupBox1 = captioned(new QGroupBox(this), "frgradientinlay.Colors");
  GroupBox1->setObjectName("GroupBox1");
  auto* grid = new QGridLayout(GroupBox1);
  rbUseColors = captioned(new QRadioButton(GroupBox1), "frgradientinlay.UseColors");
  rbUseColors->setObjectName("rbUseColors");
  grid->addWidget(rbUseColors, 0, 0, 1, 3);
  auto* Label4 = captioned(new QLabel(GroupBox1), "frgradientinlay.AlphaBar");
  Label4->setObjectName("Label4");
  grid->addWidget(Label4, 1, 2);
  // Makes one colour row. The control pointers come in by reference, so the members are set by the
  // call itself; which (1 or 2) is captured by value, as the handlers outlive this lambda.
  const auto colourRow = [&](int32_t row, const char* colorName, const char* alphaName, TsColorSelectEx*& color,
                             QSlider*& alpha, int32_t which) {
    color = new TsColorSelectEx(GroupBox1);
    color->setObjectName(colorName);
    color->SetImgWidth(40);
    grid->addWidget(color, row, 1);
    alpha = new QSlider(Qt::Horizontal, GroupBox1);
    alpha->setObjectName(alphaName);
    alpha->setRange(0, 255);
    alpha->setPageStep(50);
    alpha->setTickPosition(QSlider::NoTicks);
    grid->addWidget(alpha, row, 2);
    color->OnChange = [this, which] { writeColor(which); };
    connect(alpha, &QSlider::valueChanged, this, [this, which](int v) { writeAlpha(which, v); });
    // Press and release bracket a drag of the handle, during which valueChanged keeps writing; a
    // step by key changes the value without this pair.
    connect(alpha, &QSlider::sliderPressed, this, [this] { Writer().BeginDrag(); });
    connect(alpha, &QSlider::sliderReleased, this, [this] { Writer().EndDrag(); });
  };
  colourRow(2, "cpbColor1", "trbAlpha1", cpbColor1, trbAlpha1, 1);
  colourRow(3, "cpbColor2", "trbAlpha2", cpbColor2, trbAlpha2, 2);
  rbUsePreset = captioned(new QRadioButton(GroupBox1), "frgradientinlay.UsePreset");
  rbUsePreset->setObjectName("rbUsePreset");
  grid->addWidget(rbUsePreset, 4, 0, 1, 3);
  cbbPreset = new QComboBox(GroupBox1);
  cbbPreset->setObjectName("cbbPreset");
  // The item index is the preset number passed to SetPreset and compared by RefreshEffect, so the
  // list must not be sorted or filtered.
  for (int32_t i = 0; i < GradientPresetCount(); ++i) cbbPreset->addItem(QString::fromStdString(GradientPresetName(i)));
  grid->addWidget(cbbPreset, 5, 1, 1, 2);
  rbCustom1 = captioned(new QRadioButton(GroupBox1), "frgradientinlay.Custom");
  rbCustom1->setObjectName("rbCustom1");
  grid->addWidget(rbCustom1, 6, 0, 1, 2);
  sBitBtn1 = new QPushButton(GroupBox1);
  sBitBtn1->setObjectName("sBitBtn1");
  grid->addWidget(sBitBtn1, 6, 2);
  grid->setColumnMinimumWidth(0, 16);
  grid->setColumnStretch(2, 1);
  Content().addWidget(GroupBox1);

  // The returned closure looks up the effect when it is called, not here, where none need be bound
  // yet. It copies list, since it lives on in the combo after the constructor ends.
  const auto sampleOf = [this](TGradientSampleCache::TList list) {
    return [this, list](int32_t item) {
      TdtpGradientEffect* e = gradientOf(Effect());
      return e ? sampleImage(FSamples.Sample(*e, Document(), list, item)) : QImage();
    };
  };
  auto* lists = new QWidget(this);
  auto* listGrid = new QGridLayout(lists);
  listGrid->setContentsMargins(0, 2, 0, 2);
  auto* Label1 = captioned(new QLabel(lists), "frgradientinlay.Direction");
  Label1->setObjectName("Label1");
  auto* Label2 = captioned(new QLabel(lists), "frgradientinlay.FillMethod");
  Label2->setObjectName("Label2");
  cbbDirection = new TGradientSampleCombo("cbbDirection", sampleOf(TGradientSampleCache::lDirection), lists);
  // The nine directions here and the four fill methods below are the same ranges that
  // ParseGradientPreset searches by name; a new entry has to be added in both places.
  for (int32_t i = 0; i < 9; ++i) cbbDirection->addItem(QString::fromStdString(GradientDirectionName(i)));
  cbbFillMethod = new TGradientSampleCombo("cbbFillMethod", sampleOf(TGradientSampleCache::lFillMethod), lists);
  for (int32_t i = 0; i < 4; ++i) cbbFillMethod->addItem(QString::fromStdString(GradientFillMethodName(i)));
  listGrid->addWidget(Label1, 0, 0);
  listGrid->addWidget(cbbDirection, 1, 0);
  listGrid->addWidget(Label2, 0, 1);
  listGrid->addWidget(cbbFillMethod, 1, 1);
  Content().addWidget(lists);

  ImageEnMGrad2 = new QListWidget(this);
  ImageEnMGrad2->setObjectName("ImageEnMGrad2");
  ImageEnMGrad2->setViewMode(QListView::IconMode);
  ImageEnMGrad2->setIconSize(QSize(44, 44));
  ImageEnMGrad2->setMovement(QListView::Static);
  ImageEnMGrad2->setResizeMode(QListView::Adjust);
  ImageEnMGrad2->setFrameShape(QFrame::NoFrame);
  ImageEnMGrad2->setMinimumHeight(112);
  Content().addWidget(ImageEnMGrad2);
  sBitBtn2 = new QPushButton(this);
  sBitBtn2->setObjectName("sBitBtn2");
  auto* saveRow = new QHBoxLayout;
  saveRow->addWidget(sBitBtn2);
  saveRow->addStretch(1);
  Content().addLayout(saveRow);
  Content().addStretch(1);

  connect(rbUseColors, &QRadioButton::clicked, this,
          [this] { write<TdtpGradientEffect>([](auto& e) { e.SetPaletteMethod(pmTwoColors); }); });
  connect(rbUsePreset, &QRadioButton::clicked, this,
          [this] { write<TdtpGradientEffect>([](auto& e) { e.SetPaletteMethod(pmPreset); }); });
  // The two colours matter only when the effect has no colour stops: UseCustomGradient then makes
  // its end stops from them.
  connect(rbCustom1, &QRadioButton::clicked, this, [this] {
    const vcl::TColor c1 = cpbColor1->ColorValue(), c2 = cpbColor2->ColorValue();
    write<TdtpGradientEffect>([&](auto& e) { UseCustomGradient(e, c1, c2, RunBuilder); });
  });
  connect(sBitBtn1, &QPushButton::clicked, this,
          [this] { write<TdtpGradientEffect>([this](auto& e) { ModifyGradientStops(e, RunBuilder); }); });
  // The activated signal comes from a choice by the user, not from setCurrentIndex, so setting the
  // lists in RefreshEffect does not land here.
  connect(cbbPreset, &QComboBox::activated, this,
          [this](int i) { write<TdtpGradientEffect>([i](auto& e) { e.SetPreset(i); }); });
  connect(cbbDirection, &QComboBox::activated, this,
          [this](int i) { write<TdtpGradientEffect>([i](auto& e) { e.SetDirection(i); }); });
  connect(cbbFillMethod, &QComboBox::activated, this,
          [this](int i) { write<TdtpGradientEffect>([i](auto& e) { e.SetFillMethod(i); }); });
  // The item's UserRole data is the thumbnail's file name, from which ApplyPreset derives the
  // preset's.
  connect(ImageEnMGrad2, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (item && !Binding().IsUpdating()) ApplyPreset(item->data(Qt::UserRole).toString().toStdString());
  });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] {
    if (!Binding().IsUpdating()) SavePreset();
  });
}

TfrGradientInlay::~TfrGradientInlay() = default;

// Defined here because the header only declares TGradientSampleCombo, and turning it into a
// QComboBox needs the whole class.
QComboBox& TfrGradientInlay::Direction() { return *cbbDirection; }
QComboBox& TfrGradientInlay::FillMethod() { return *cbbFillMethod; }

// RefreshEffect casts without a check and so depends on this answer.
bool TfrGradientInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpGradientEffect*>(&effect) != nullptr;
}

// Without a handler the message is dropped.
void TfrGradientInlay::report(const std::string& message) {
  if (OnError) OnError(message);
}

// The colour control supplies only the colour, so the alpha is carried over from the effect: with
// 0x80FF0000 in the effect, choosing blue writes 0x800000FF.
void TfrGradientInlay::writeColor(int32_t which) {
  const TColor32 chosen = ColorToColor32((which == 1 ? cpbColor1 : cpbColor2)->ColorValue());
  write<TdtpGradientEffect>([which, chosen](auto& e) {
    const TColor32 old = which == 1 ? e.GetColor1() : e.GetColor2();
    const TColor32 c = SetColor32Alpha(chosen, Color32Alpha(old));
    which == 1 ? e.SetColor1(c) : e.SetColor2(c);
  });
}

// Replaces the alpha and leaves the colour: 64 on 0xFF336699 gives 0x40336699. Value changes that
// arrive during an update are ignored, as they do not come from the user.
void TfrGradientInlay::writeAlpha(int32_t which, int32_t alpha) {
  if (Binding().IsUpdating()) return;
  write<TdtpGradientEffect>([which, alpha](auto& e) {
    const TColor32 c = SetColor32Alpha(which == 1 ? e.GetColor1() : e.GetColor2(), alpha);
    which == 1 ? e.SetColor1(c) : e.SetColor2(c);
  });
}

// Repainting is off while the items are replaced, so the list is drawn once, when complete.
void TfrGradientInlay::FillGallery() {
  const QSignalBlocker hold(ImageEnMGrad2);
  ImageEnMGrad2->setUpdatesEnabled(false);
  FillGradientGallery(*ImageEnMGrad2);
  ImageEnMGrad2->setUpdatesEnabled(true);
}

void TfrGradientInlay::ApplyPreset(const std::string& thumbnail) {
  // Tested before the file is opened, so without a gradient effect a bad file is not reported
  // either.
  if (!gradientOf(Effect())) return;
  std::optional<TGradientPreset> preset;
  try {
    // Read whole before the effect changes: a damaged file changes nothing.
    preset = ReadGradientPresetFile(WithFileExtension(thumbnail, ".vsg"));
  } catch (const std::exception& e) {
    report(e.what());
    return;
  }
  // The whole preset goes in as a single write, not one for each setting.
  write<TdtpGradientEffect>([&preset](auto& e) { ApplyGradientPreset(*preset, e); });
}

void TfrGradientInlay::SavePreset() {
  TdtpGradientEffect* effect = gradientOf(Effect());
  if (!effect || !GradientSources().SaveFileName) return;
  // The folder is fetched before the dialog opens, because the dialog is given it as its place to
  // start.
  const std::string folder = MadeUserFolder(GradientSources().UserGradients);
  const std::string name = GradientSources().SaveFileName("*.vsg", folder, "vsg");
  {
    // The busy run starts only after the dialog has answered, and its block ends before the
    // gallery is filled.
    TBusyRun busy(qt::lc("frgradientinlay.Saving"));
    // An empty name means that no file was chosen, and nothing is written.
    if (!name.empty()) {
      try {
        SaveGradientPresetWithThumbnail(*effect, name, Document());
      } catch (const std::exception& e) {
        report(lang::LangFormat("frgradientinlay.SaveFailed", {name, std::string(e.what())}));
      }
    }
  }
  // Reached after a success, a reported failure and an empty name alike, so the gallery shows what
  // the folder then holds.
  FillGallery();
}

void TfrGradientInlay::RefreshEffect() {
  const auto& e = static_cast<TdtpGradientEffect&>(*Effect());
  sBitBtn2->setText(qt::lc("acFileSave.Caption"));
  sBitBtn1->setText(qt::lc("Edit1.Caption"));
  // The gallery is filled at the first refresh instead of in the constructor; while it stays
  // empty, each further refresh tries again.
  if (ImageEnMGrad2->count() == 0) FillGallery();
  // Qt ignores setChecked(false) on the checked button of an exclusive group, so exclusivity is
  // lifted for the change. All buttons of a group must go through here, since checking one does
  // not clear the others meanwhile.
  const auto check = [](QRadioButton* rb, bool on) {
    const QSignalBlocker hold(rb);
    rb->setAutoExclusive(false);
    rb->setChecked(on);
    rb->setAutoExclusive(true);
  };
  for (int32_t i = 0; i < 4; ++i) check(FReplace[size_t(i)], e.GetReplace() == i);
  check(rbUseColors, e.GetPaletteMethod() == pmTwoColors);
  check(rbUsePreset, e.GetPaletteMethod() == pmPreset);
  // With pmCustom none of the three palette buttons is checked.
  check(rbCustom1, e.GetPaletteMethod() == pmColorStops);
  cpbColor1->SetColorValue(Color32ToColor(e.GetColor1()));
  cpbColor2->SetColorValue(Color32ToColor(e.GetColor2()));
  {
    // Without the blockers setValue would reach writeAlpha. A slider the user is holding is left
    // alone, so a refresh caused by the drag does not pull the handle about.
    const QSignalBlocker hold1(trbAlpha1), hold2(trbAlpha2);
    if (!trbAlpha1->isSliderDown()) trbAlpha1->setValue(Color32Alpha(e.GetColor1()));
    if (!trbAlpha2->isSliderDown()) trbAlpha2->setValue(Color32Alpha(e.GetColor2()));
  }
  for (auto [combo, value] : {std::pair<QComboBox*, int32_t>{cbbPreset, e.GetPreset()},
                              {cbbDirection, e.GetDirection()}, {cbbFillMethod, e.GetFillMethod()}}) {
    const QSignalBlocker hold(combo);
    combo->setCurrentIndex(value);
    // setCurrentIndex does nothing for an unchanged index, yet the picture may be out of date: a
    // new colour alters the samples while the direction stays the same.
    combo->update();
  }
  // The builder edits stops, so Modify is offered only while the palette is made from them.
  sBitBtn1->setEnabled(e.GetPaletteMethod() == pmColorStops);
}

// Hands over a maker and not an inlay, so each use builds a new one under the parent given.
void InstallGradientInlay() {
  SetGradientInlayMaker([](QWidget* parent) { return std::make_unique<TfrGradientInlay>(parent); });
}

}  // namespace vistrel::editors
