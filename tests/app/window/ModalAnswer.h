// Answering a modal window in a window test once it shows, as the user would.
#pragma once

#include <QApplication>
#include <QTimer>
#include <functional>

namespace vistrel::test {

// Runs answer on the first modal window of type T that shows from now on.
template <class T>
void AnswerModal(std::function<void(T&)> answer) {
  QTimer::singleShot(20, [answer] {
    if (auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget())) return answer(*modal);
    AnswerModal<T>(answer);
  });
}

}  // namespace vistrel::test
