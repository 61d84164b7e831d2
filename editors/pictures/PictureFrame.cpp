/*
 * Builds the picture controls once in the constructor and from then on only carries data between
 * them and FPictureRules. User events go through Guarded into a method of the rules, which changes
 * the shape. The way back is UpdateFromShapes, which asks Refresh for a view and writes it into
 * the controls. Signals are either blocked or ignored on that way back, so that showing a shape
 * never writes to it. FRecipe is the one piece of shape data held here between refreshes.
 */
#include "editors/pictures/PictureFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "editors/colour/ColorPanel.h"
#include "editors/pictures/AdjustDialog.h"
#include "editors/pictures/PicturePreview.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

using qt::lc;

// A static inside the function is built on first use, so another module may set the maker while
// its own statics are still being initialised.
TRetouchGroupMaker& retouchGroupMaker() {
  static TRetouchGroupMaker maker;
  return maker;
}

constexpr int32_t kPreviewWidth = 200, kPreviewHeight = 130;

}  // namespace

// The maker is asked once, in the frame's constructor, so it has to be set before a frame is
// built; frames that already exist keep what they have.
void SetRetouchGroupMaker(TRetouchGroupMaker maker) { retouchGroupMaker() = std::move(maker); }

// TfrShape is built before the members, which is why Binding() can already be handed to
// FPictureRules here. The rules keep references to the binding and the host, so both must outlive
// the frame.
TfrBitmapShape::TfrBitmapShape(IFrameHost& host, QWidget* parent)
    : TfrShape(host, parent), FPictureRules(Binding(), host) {
  setObjectName("frBitmapShape");
  // The check box goes to the right end of the title bar when there is one. The cast is unchecked:
  // the layout of pnlTitle has to be a QHBoxLayout.
  if (auto* bar = findChild<QWidget*>("pnlTitle"); bar && bar->layout()) {
    datatable = new QCheckBox(bar);
    datatable->setObjectName("datatable");
    auto* row = static_cast<QHBoxLayout*>(bar->layout());
    row->addStretch(1);
    row->addWidget(datatable);
  } else {
    datatable = new QCheckBox(this);
  }
  // Hidden until a refresh finds a picture shape for which the binding is offered.
  datatable->setVisible(false);

  auto* box = new QWidget(this);
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  // Counts grid rows; only the last widget of a row increments it. chbMirrored and chbFlipped thus
  // share row 3, and srotate1 and stnij1 share row 4.
  int32_t row = 0;
  ImageEnView2 = new QLabel(box);
  ImageEnView2->setObjectName("ImageEnView2");
  ImageEnView2->setFixedSize(kPreviewWidth, kPreviewHeight);
  ImageEnView2->setFrameShape(QFrame::StyledPanel);
  sBitBtn1 = new QToolButton(box);
  sBitBtn1->setObjectName("sBitBtn1");
  sBitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  sBitBtn1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  grid->addWidget(ImageEnView2, row++, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(sBitBtn1, row++, 0, 1, 2, Qt::AlignLeft);
  chbPreserveAspect = new QCheckBox(box);
  chbPreserveAspect->setObjectName("chbPreserveAspect");
  chbMirrored = new QCheckBox(box);
  chbMirrored->setObjectName("chbMirrored");
  chbFlipped = new QCheckBox(box);
  chbFlipped->setObjectName("chbFlipped");
  grid->addWidget(chbPreserveAspect, row++, 0, 1, 2);
  grid->addWidget(chbMirrored, row, 0);
  grid->addWidget(chbFlipped, row++, 1);
  srotate1 = new QPushButton(box);
  srotate1->setObjectName("srotate1");
  stnij1 = new QPushButton(box);
  stnij1->setObjectName("stnij1");
  grid->addWidget(srotate1, row, 0);
  grid->addWidget(stnij1, row++, 1);

  sTrans1 = new QCheckBox(box);
  sTrans1->setObjectName("sTrans1");
  grid->addWidget(sTrans1, row++, 0, 1, 2);
  sLabel1 = new QLabel(box);
  sLabel1->setObjectName("sLabel1");
  grid->addWidget(sLabel1, row++, 0, 1, 2);
  sColorPanel1 = new TsColorPanel(box);
  sColorPanel1->setObjectName("sColorPanel1");
  sColorPanel1->SetSwatchColors(PanelSwatchColors());
  grid->addWidget(sColorPanel1, row++, 0, 1, 2, Qt::AlignLeft);
  sTrackBar1 = new QSlider(Qt::Horizontal, box);
  sTrackBar1->setObjectName("sTrackBar1");
  // Range and start value are set before valueChanged is connected below, so building the frame
  // does not reach the rules.
  sTrackBar1->setRange(kToleranceMin, kToleranceMax);
  sTrackBar1->setValue(kToleranceStart);
  // The namespace is spelled out because the member ToleranceLabel() hides the free function of
  // that name. The start value 5 reads "2%".
  stol = new QLabel(QString::fromStdString(editors::ToleranceLabel(kToleranceStart)), box);
  stol->setObjectName("stol");
  stol->setMinimumWidth(40);
  stol->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(sTrackBar1, row, 0);
  grid->addWidget(stol, row++, 1);

  // The maker receives a frame that is only partly built: sGroupColor, sEfect1 and sBitBtn2 are
  // still null, so it must not call ColorAdjust() or AdjustButton(). A null answer uses no grid
  // row, and the colour group then moves up from row 10 to row 9.
  if (const TRetouchGroupMaker& maker = retouchGroupMaker()) {
    sGroupBox8 = maker(*this);
    if (sGroupBox8) {
      sGroupBox8->setParent(box);
      sGroupBox8->setObjectName("sGroupBox8");
      grid->addWidget(sGroupBox8, row++, 0, 1, 2);
    }
  }
  sGroupColor = new QGroupBox(box);
  sGroupColor->setObjectName("sGroupColor");
  auto* colorRow = new QHBoxLayout(sGroupColor);
  sEfect1 = new QCheckBox(sGroupColor);
  sEfect1->setObjectName("sEfect1");
  sBitBtn2 = new QToolButton(sGroupColor);
  sBitBtn2->setObjectName("sBitBtn2");
  sBitBtn2->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  sBitBtn2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  colorRow->addWidget(sEfect1, 1);
  colorRow->addWidget(sBitBtn2);
  grid->addWidget(sGroupColor, row++, 0, 1, 2);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  // Index 2 places the box behind the first two items of the common frame's content.
  Content().insertWidget(2, box);

  // The buttons and check boxes use clicked, which setChecked does not emit, so a refresh that
  // ticks a box does not come back as a user's change.
  connect(sBitBtn1, &QToolButton::clicked, this, [this] { btnChangeClick(); });
  connect(srotate1, &QPushButton::clicked, this, [this] { Guarded([this] { FPictureRules.RotateClicked(); }); });
  connect(stnij1, &QPushButton::clicked, this, [this] { Guarded([this] { FPictureRules.CropClicked(); }); });
  connect(chbMirrored, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { FPictureRules.MirroredClicked(on); }); });
  connect(chbFlipped, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { FPictureRules.FlippedClicked(on); }); });
  connect(chbPreserveAspect, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { FPictureRules.PreserveAspectClicked(on); }); });
  connect(sTrans1, &QCheckBox::clicked, this, [this] { Guarded([this] { applyTransparency(); }); });
  // The panel reports a change also when the refresh sets it; the rules ignore those.
  sColorPanel1->OnChange = [this] {
    if (!sColorPanel1->IsPicking()) Guarded([this] { applyTransparency(); });
  };
  // Unlike clicked, valueChanged also fires for setValue, hence the blocker on this bar in
  // UpdateFromShapes. When the rules ignore the move they give no label and the old text stays.
  connect(sTrackBar1, &QSlider::valueChanged, this, [this](int position) {
    Guarded([this, position] {
      const std::optional<std::string> label =
          FPictureRules.ToleranceChanged(position, sColorPanel1->sEditHex()->text().isEmpty(), sTrans1->isChecked(),
                                         sColorPanel1->CurrentColor());
      if (label) stol->setText(QString::fromStdString(*label));
    });
  });
  // Press and release bracket the ticks of a mouse drag for the binding. Moves by keyboard or
  // wheel emit valueChanged without them.
  connect(sTrackBar1, &QSlider::sliderPressed, this, [this] { Binding().BeginDrag(); });
  connect(sTrackBar1, &QSlider::sliderReleased, this, [this] { Binding().EndDrag(); });
  // Ticking sends the recipe of the last refresh again, so switching the effect off and on does
  // not lose its text.
  connect(sEfect1, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { FPictureRules.ApplyRecipe(FRecipe, on); }); });
  connect(sBitBtn2, &QToolButton::clicked, this, [this] { sBitBtn2Click(); });
  connect(datatable, &QCheckBox::clicked, this,
          [this](bool on) { Guarded([this, on] { FPictureRules.DataTableClicked(on); }); });
  // Has to come last, since it uses the widgets without testing them. A virtual call in a
  // constructor stops at this class anyway, which the qualified name makes plain.
  TfrBitmapShape::Retranslate();
}

// Sends all three settings whichever control changed, because the rules write colour, tolerance
// and the on state together.
void TfrBitmapShape::applyTransparency() {
  FPictureRules.TransparencyChanged(sTrans1->isChecked(), sColorPanel1->CurrentColor(), sTrackBar1->value());
}

void TfrBitmapShape::btnChangeClick() { Guarded([this] { FPictureRules.ChoosePicture(); }); }

// The dialog works on a copy of the picture, so cancelling it leaves the shape untouched. FRecipe
// is not set here; the next refresh reads the accepted text back from the shape.
void TfrBitmapShape::sBitBtn2Click() {
  Guarded([this] {
    if (Binding().IsUpdating()) return;
    gr32::TBitmap32 picture;
    if (!FPictureRules.CopyPicture(picture)) return;
    const std::optional<std::string> recipe = RunAdjustDialog(picture, FRecipe, window());
    if (!recipe) return;
    {
      // An accepted recipe is applied switched on, so the box is ticked to agree with the true
      // passed below.
      const QSignalBlocker hold(sEfect1);
      sEfect1->setChecked(true);
    }
    FPictureRules.ApplyRecipe(*recipe, true);
  });
}

// Runs from the constructor as well as on later calls, so a new control's text belongs here alone.
// The mirror and flip captions use keys without the frame's prefix. The percentage in stol is not
// translated, and the tool group gets no text here.
void TfrBitmapShape::Retranslate() {
  TfrShape::Retranslate();
  sBitBtn1->setText(lc("frbitmapshape.sBitBtn1.Caption"));
  sBitBtn1->setToolTip(lc("frbitmapshape.sBitBtn1.Hint"));
  chbPreserveAspect->setText(lc("frbitmapshape.chbPreserveAspect.Caption"));
  chbMirrored->setText(lc("chbMirrored.Caption"));
  chbFlipped->setText(lc("chbFlipped.Caption"));
  srotate1->setText(lc("frbitmapshape.srotate1.Caption"));
  stnij1->setText(lc("frbitmapshape.stnij1.Caption"));
  sTrans1->setText(lc("frbitmapshape.sTrans1.Caption"));
  sLabel1->setText(lc("frbitmapshape.sLabel1.Caption"));
  sGroupColor->setTitle(lc("frbitmapshape.sGroupColor.Caption"));
  sEfect1->setText(lc("frbitmapshape.sEfect1.Caption"));
  sBitBtn2->setText(lc("frbitmapshape.sBitBtn2.Caption"));
  sBitBtn2->setToolTip(lc("frbitmapshape.sBitBtn2.Hint"));
  datatable->setText(lc("frbitmapshape.datatable.Caption"));
}

// The answer of CopyPicture can be ignored: it empties the bitmap first, so without a picture the
// preview is drawn from an empty one.
void TfrBitmapShape::showPreview() {
  gr32::TBitmap32 picture;
  FPictureRules.CopyPicture(picture);
  ImageEnView2->setPixmap(ChessboardPreview(picture, kPreviewWidth, kPreviewHeight, false));
}

// The common frame is refreshed first, then the picture's values are laid over it. When the first
// bound shape is not a picture, the picture controls are left as they are.
void TfrBitmapShape::UpdateFromShapes() {
  TfrShape::UpdateFromShapes();
  const TPictureFrameView view = FPictureRules.Refresh(ImageEnView2->pixmap().isNull());
  if (!view.Bound) return;
  Title().setText(QString::fromStdString(view.Title));
  // Covers all controls in the scroll area, including those of the common frame. A disabled Qt
  // parent disables its children, so the ancestors of sBitBtn1 must stay enabled too.
  if (QWidget* content = ScrollBox().widget())
    for (QWidget* control : content->findChildren<QWidget*>())
      // The picture button and the boxes holding it always work.
      control->setEnabled(view.HasPicture || control == sBitBtn1 || control->isAncestorOf(sBitBtn1));
  // These narrower rules must follow the loop, which would otherwise enable the buttons again for
  // a picture that is not a crop picture.
  srotate1->setEnabled(view.HasPicture && view.IsCrop);
  stnij1->setEnabled(view.HasPicture && view.IsCrop);
  if (sGroupBox8) sGroupBox8->setEnabled(view.ToolsEnabled);

  // The blocker on sTrackBar1 matters most: without it setValue would call ToleranceChanged. All
  // of them hold until the end of the method.
  const QSignalBlocker a(chbPreserveAspect), b(chbMirrored), c(chbFlipped), d(sEfect1), e(sTrans1), f(sTrackBar1),
      g(datatable);
  chbPreserveAspect->setChecked(view.PreserveAspect);
  chbMirrored->setChecked(view.Mirrored);
  chbFlipped->setChecked(view.Flipped);
  sEfect1->setChecked(view.ColorAdjust);
  // Replaced on every bound refresh, and empty for a shape without a recipe effect, so one shape's
  // recipe is not carried over to the next.
  FRecipe = view.Recipe;
  sTrans1->setChecked(view.Transparent);
  // The bar clamps to its range of -5..255, while the label below is made from the stored
  // tolerance.
  sTrackBar1->setValue(view.Tolerance);
  // The rules ignore the panel's change while the refresh holds the frame.
  sColorPanel1->SetCurrentColor(view.TransColor);
  stol->setText(QString::fromStdString(view.ToleranceText));
  datatable->setVisible(view.DataTableVisible);
  datatable->setChecked(view.DataTableChecked);
  datatable->setEnabled(view.DataTableEnabled);
  if (view.ReloadPreview) showPreview();
}

}  // namespace vistrel::editors
