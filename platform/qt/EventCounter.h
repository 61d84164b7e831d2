// Counts the events of one type that the objects it is installed on (or, on the application,
// every object) are sent.
#pragma once

#include <QEvent>
#include <QObject>

namespace vistrel::qt {

class TEventCounter final : public QObject {
 public:
  explicit TEventCounter(QEvent::Type type) : FType(type) {}
  int Count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == FType) ++Count;
    return false;
  }

 private:
  QEvent::Type FType;
};

}  // namespace vistrel::qt
