/*
 * Lays out the alpha slider and the position, size and angle edits, and carries values between
 * them and TShapeFrameRules, which makes the decisions. A refresh takes one view from the rules
 * and loads it into the controls. Key, spin and slider value events go the other way through
 * Guarded, and a value the rules answer is put back into the edit it came from.
 */
#include "editors/ShapeFrame.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

using qt::lc;

// The edits' names and their labels' constants, in TShapeEdit order.
constexpr const char* kEditNames[kShapeEditCount] = {"edleft", "edTop", "edWidth", "edHeight", "edAngle"};
constexpr const char* kLabelNames[kShapeEditCount] = {"Label3", "Label4", "Label5", "Label6", "Label2"};
constexpr const char* kLabelConstants[kShapeEditCount] = {"frshape.Label3.Caption", "frshape.Label4.Caption",
                                                          "frshape.Label5.Caption", "frshape.Label6.Caption",
                                                          "frshape.Label2.Caption"};

}  // namespace

// FRules keeps references to the base's binding and the host's state, so the base must be built
// first and the host's state must outlive the frame.
TfrShape::TfrShape(IFrameHost& host, QWidget* parent) : TfrBase(host, parent), FRules(Binding(), host.State()) {
  setObjectName("frShape");
  auto* alphaRow = new QWidget(this);
  auto* alphaLayout = new QGridLayout(alphaRow);
  alphaLayout->setContentsMargins(0, 0, 0, 0);
  Label1 = new QLabel(alphaRow);
  Label1->setObjectName("Label1");
  lbAlpha = new QLabel(alphaRow);
  lbAlpha->setObjectName("lbAlpha");
  lbAlpha->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  trbAlpha = new QSlider(Qt::Horizontal, alphaRow);
  trbAlpha->setObjectName("trbAlpha");
  trbAlpha->setRange(0, 255);
  trbAlpha->setPageStep(16);
  alphaLayout->addWidget(Label1, 0, 0);
  alphaLayout->addWidget(lbAlpha, 0, 1);
  alphaLayout->addWidget(trbAlpha, 1, 0, 1, 2);

  sGroupBox1 = new QGroupBox(this);
  sGroupBox1->setObjectName("sGroupBox1");
  auto* grid = new QGridLayout(sGroupBox1);
  grid->setColumnStretch(1, 1);
  int32_t row = 0;
  for (int32_t e = 0; e < kShapeEditCount; ++e) {
    const auto edit = static_cast<TShapeEdit>(e);
    // The lengths take rows 0 to 3, so the separator gets row 4 and the angle row 5.
    if (edit == TShapeEdit::seAngle) {
      sBevel1pion = new QFrame(sGroupBox1);
      sBevel1pion->setObjectName("sBevel1pion");
      sBevel1pion->setFrameShape(QFrame::HLine);
      sBevel1pion->setFrameShadow(QFrame::Sunken);
      grid->addWidget(sBevel1pion, row++, 0, 1, 2);
    }
    FLabels[e] = new QLabel(sGroupBox1);
    FLabels[e]->setObjectName(kLabelNames[e]);
    FEdits[e] = new TDecimalSpinEdit(sGroupBox1);
    FEdits[e]->setObjectName(kEditNames[e]);
    FEdits[e]->setMaximumWidth(140);
    grid->addWidget(FLabels[e], row, 0);
    grid->addWidget(FEdits[e], row++, 1, Qt::AlignRight);
    TDecimalSpinEdit* spin = FEdits[e];
    spin->OnKeyDown = [this, edit](int32_t key) { Guarded([this, edit, key] { editKeyDown(edit, key); }); };
  }
  // Degrees with as many decimals as the lengths show.
  FEdits[static_cast<size_t>(TShapeEdit::seAngle)]->SetDecimals(2);

  Content().insertWidget(0, alphaRow);
  Content().insertWidget(1, sGroupBox1);
  connect(trbAlpha, &QSlider::valueChanged, this,
          [this](int value) { Guarded([this, value] { FRules.AlphaChanged(value); }); });
  // Press and release bracket a drag for the binding; a move by keyboard reaches valueChanged
  // without them.
  connect(trbAlpha, &QSlider::sliderPressed, this, [this] { Binding().BeginDrag(); });
  connect(trbAlpha, &QSlider::sliderReleased, this, [this] { Binding().EndDrag(); });
  // Named with its class because virtual dispatch does not reach a derived override during
  // construction; a derived frame has to set its own texts itself.
  TfrShape::Retranslate();
}

void TfrShape::Retranslate() {
  TfrBase::Retranslate();
  Label1->setText(lc("frshape.Label1.Caption"));
  for (int32_t e = 0; e < kShapeEditCount; ++e) FLabels[e]->setText(lc(kLabelConstants[e]));
  // With no shape bound the view's title is empty, and setting it would blank the bar.
  if (ShapeCount() > 0) Title().setText(QString::fromStdString(FRules.Refresh(Host().ShapeTabCaption()).Title));
}

void TfrShape::UpdateFromShapes() {
  TfrBase::UpdateFromShapes();
  const TShapeFrameView view = FRules.Refresh(Host().ShapeTabCaption());
  if (!view.Bound) return;
  sGroupBox1->setVisible(view.PositionVisible);
  // The spin buttons are the frame's, given again at every refresh.
  for (int32_t e = 0; e < kShapeEditCount; ++e) {
    const auto edit = static_cast<TShapeEdit>(e);
    FEdits[e]->OnSpin = [this, edit](bool up) { Guarded([this, edit, up] { editSpin(edit, up); }); };
  }
  Title().setText(QString::fromStdString(view.Title));
  for (int32_t e = 0; e < kShapeEditCount; ++e) {
    // The angle keeps the two decimals set in the constructor, as degrees do not follow the
    // display unit.
    if (static_cast<TShapeEdit>(e) != TShapeEdit::seAngle) FEdits[e]->SetDecimals(view.LengthDecimals);
    FEdits[e]->SetValue(view.Values[e]);
  }
  // Without the blocker setValue could emit valueChanged, and the loaded alpha would go to the
  // rules as if the user had moved the slider.
  const QSignalBlocker hold(trbAlpha);
  trbAlpha->setValue(view.Alpha);
  lbAlpha->setText(QString::fromStdString(view.AlphaText));
}

// An empty answer leaves the edit's text alone, for example after an ordinary typed key.
void TfrShape::showAfterWrite(TShapeEdit edit, std::optional<double> shows) {
  if (shows) Edit(edit).SetValue(*shows);
}

void TfrShape::editKeyDown(TShapeEdit edit, int32_t key) {
  showAfterWrite(edit, FRules.EditKeyDown(edit, key, Edit(edit).Value()));
}

void TfrShape::editSpin(TShapeEdit edit, bool up) { showAfterWrite(edit, FRules.Spin(edit, Edit(edit).Value(), up)); }

}  // namespace vistrel::editors
