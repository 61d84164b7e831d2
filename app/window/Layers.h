// The Layers tab's widgets: TLayers (the header with the three column glyphs, the scrolling rows
// from the front-most shape down, the stacking tool bar) and its rows TLayerNode (picture,
// shortened caption, the eye, move-lock and lock toggles), over the toolkit-free TLayersBinding.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QString>
#include <functional>
#include <vector>

#include "app/window/LayerRows.h"

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vistrel::app {

class TLayers;

// The pictures of resources/layers/ by name ("BBEYE", "imagetext", ...); an empty one when missing.
QPixmap LayerGlyph(const QString& name);
// A kit bitmap as a pixmap (straight alpha).
QPixmap PixmapOfBitmap(const gr32::TBitmap32& bitmap);

class TLayerNode : public QFrame {
 public:
  TLayerNode(TLayers& layers, int32_t index, QWidget* parent);
  void SetRow(const TLayerRow& row);
  int32_t Index() const { return FIndex; }
  QLabel& CaptionLabel() const { return *FCaption; }
  // The row's full caption.
  const QString& Caption() const { return FFullCaption; }
  QLabel& Toggle(TLayersBinding::TToggle toggle) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutCaption();

  TLayers& FLayers;
  int32_t FIndex;
  QLabel* FIcon;
  QLabel* FCaption;
  QLabel* FVisibleDot;
  QLabel* FOutlineRect;
  QLabel* FLockDot;
  QString FFullCaption;
};

class TLayers : public QFrame {
 public:
  // The four stacking commands of the tool bar, in order: to background, back, forward, foreground.
  TLayers(TLayersBinding& binding, std::vector<std::function<void()>> stacking, QWidget* parent = nullptr);

  TLayersBinding& Binding() { return FBinding; }
  // The rows' widgets anew from the binding's list (after a rebuild); row i stands for shape i,
  // shown with the last on top.
  void Sync();
  int32_t NodeCount() const { return static_cast<int32_t>(FNodes.size()); }
  // By row index.
  TLayerNode& Node(int32_t index) const { return *FNodes.at(static_cast<size_t>(index)); }
  QWidget& ButtonsPanel() const { return *FButtonsPanel; }
  QToolButton& StackButton(int32_t index) const { return *FStack.at(static_cast<size_t>(index)); }
  void Retranslate();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void placeButtonsPanel();
  void showHeaderGlyphs();

  TLayersBinding& FBinding;
  QFrame* FButtonsPanel = nullptr;
  QScrollArea* FContent = nullptr;
  QWidget* FRowsHost = nullptr;
  QVBoxLayout* FRowsLayout = nullptr;
  std::vector<TLayerNode*> FNodes;
  std::vector<QToolButton*> FStack;
  std::vector<QLabel*> FHeaderGlyphs;
};

}  // namespace vistrel::app
