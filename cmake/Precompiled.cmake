# Precompiled headers: the outside headers nearly every file parses, compiled once for a target (or
# for a group of targets built with the same flags) instead of once a file. Only outside headers go
# into the kit's and the application's, so a file that forgets one of our includes still fails to
# build; the tests, the top of the tree, also take the project headers most of them include.
#
# ccache caches files compiled with a precompiled header when told that the header's defines and
# time macros may be ignored (they are part of the header it hashes anyway).
set(VISTREL_PCH_STD
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <functional> <limits> <map> <memory> <mutex> <optional> <string> <string_view> <utility> <vector>)
set(VISTREL_PCH_QT
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDoubleSpinBox> <QEvent> <QFileDialog>
  <QGridLayout> <QGroupBox> <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget>
  <QMainWindow> <QMenu> <QMessageBox> <QMouseEvent> <QPainter> <QPointer> <QPushButton>
  <QRadioButton> <QScrollArea> <QSlider> <QSpinBox> <QString> <QTabWidget> <QTimer> <QToolButton>
  <QVBoxLayout> <QWidget>)
set(VISTREL_PCH_TESTS
  <gtest/gtest.h> <gmock/gmock.h> <fstream> <sstream>
  "${CMAKE_SOURCE_DIR}/tests/support/TestSupport.h"
  "${CMAKE_SOURCE_DIR}/docengine/document/dtpDocument.h"
  "${CMAKE_SOURCE_DIR}/docengine/model/dtpPage.h"
  "${CMAKE_SOURCE_DIR}/platform/rtl/Streams.h"
  "${CMAKE_SOURCE_DIR}/platform/lang/LangManager.h"
  "${CMAKE_SOURCE_DIR}/shapes/figures/dtpPolygonShape.h")
set(VISTREL_PCH_QT_TESTS
  <QElapsedTimer>
  "${CMAKE_SOURCE_DIR}/tests/support/QtTestApp.h"
  "${CMAKE_SOURCE_DIR}/app/window/MainWindow.h"
  "${CMAKE_SOURCE_DIR}/app/contacts/DataModule.h"
  "${CMAKE_SOURCE_DIR}/app/wizard/Welcome.h"
  "${CMAKE_SOURCE_DIR}/app/files/DesignFiles.h")
