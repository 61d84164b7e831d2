#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vistrel");
  QApplication::setOrganizationName("Orvane");
  QMainWindow window;
  window.setWindowTitle("Vistrel");
  window.resize(1024, 720);
  window.show();
  return QApplication::exec();
}
