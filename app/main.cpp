#include <QApplication>
#include <QMainWindow>

#include "platform/qt/QtTextRenderer.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vistrel");
  QApplication::setOrganizationName("Orvane");
  vistrel::qt::InstallQtTextRenderer();
  QMainWindow window;
  window.setWindowTitle("Vistrel");
  window.resize(1024, 720);
  window.show();
  return QApplication::exec();
}
