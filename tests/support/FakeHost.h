// A window-system stand-in for control tests: it records what a control asks of its host and
// lets the test deliver timers and posted messages by hand.
#pragma once

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/Controls.h"

namespace vistrel::test {

// Requests are kept in public containers and counters, and answers come from fields that the test
// sets beforehand. Controls and timers are held as plain pointers, so ControlDestroyed has to run
// while a dying control's timers still exist.
class FakeHost : public vcl::TControlHost {
 public:
  void InvalidateRect(vcl::TControl&, const vcl::TRect& rect, bool) override { invalidated.push_back(rect); }
  void SurfaceScrolled(vcl::TControl&, int32_t dx, int32_t dy) override { scrolled.emplace_back(dx, dy); }
  void SetScreenCursor(vcl::TCursor cursor) override { screenCursors.push_back(cursor); }
  void ShowHint(vcl::TControl&, const std::string& text, vcl::TPoint) override { hints.push_back(text); }
  void StartTimer(vcl::TTimer& timer) override {
    // Starting a running timer again adds no second entry, so tick fires it once.
    if (std::find(timers.begin(), timers.end(), &timer) == timers.end()) timers.push_back(&timer);
  }
  void StopTimer(vcl::TTimer& timer) override {
    timers.erase(std::remove(timers.begin(), timers.end(), &timer), timers.end());
  }
  void PostMessage(vcl::TControl& control, const vcl::TMessage& msg) override {
    queue.emplace_back(&control, msg);
  }
  void ProcessMessages() override {
    ++pumps;
    if (onPump) {
      // One shot: the handler may do anything, including freeing the control that pumps.
      const auto pump = std::move(onPump);
      // Cleared before the call, so a nested ProcessMessages does not run the handler again, and a
      // handler that sets onPump anew arms the next pump.
      onPump = nullptr;
      pump();
    }
    while (!queue.empty()) {
      // The entry is copied and popped before Dispatch, because the handler may post more messages
      // or destroy a control, and both change the queue. Messages posted meanwhile are delivered
      // in this same call.
      auto [control, msg] = queue.front();
      queue.pop_front();
      control->Dispatch(msg);
    }
  }
  int MessageDlg(const std::string& text, vcl::TMsgDlgType, vcl::TMsgDlgButtons) override {
    dialogs.push_back(text);
    return dialogAnswer;
  }
  bool OpenPictureDialog(const std::string&, std::string& fileName) override {
    // Keeps the name the caller passed in, before the choice overwrites it. An empty pictureChoice
    // acts as a cancelled dialog and leaves fileName as it was.
    openedWith = fileName;
    if (pictureChoice.empty()) return false;
    fileName = pictureChoice;
    return true;
  }
  void ControlDestroyed(vcl::TControl& control) override {
    ++destroyed;
    // Messages still queued for this control would otherwise be dispatched through a dangling
    // pointer.
    queue.erase(
        std::remove_if(queue.begin(), queue.end(), [&](const auto& e) { return e.first == &control; }),
        queue.end());
    // Owner is read from each listed timer, so all of them must still be alive here.
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [&](vcl::TTimer* t) { return &t->Owner() == &control; }),
        timers.end());
  }
  void UpdateNow(vcl::TControl&) override { ++updates; }
  bool GetCursorPos(vcl::TControl&, vcl::TPoint& clientPos) override {
    // With no known cursor the caller's clientPos stays untouched.
    if (!cursorKnown) return false;
    clientPos = cursorPos;
    return true;
  }
  int32_t WheelScrollLines() override { return wheelLines; }
  void SetFocus(vcl::TControl&) override { ++focused; }
  // Fires every running timer once.
  void tick() {
    // Firing can start or stop timers, so the loop walks a copy and checks the live list before
    // each call. If A and B run and A stops B, B is skipped; a timer first started during the tick
    // waits for the next one.
    const auto running = timers;
    for (vcl::TTimer* t : running)
      if (std::find(timers.begin(), timers.end(), t) != timers.end()) t->Fire();
  }

  std::vector<vcl::TRect> invalidated;
  std::vector<std::pair<int32_t, int32_t>> scrolled;
  std::vector<vcl::TCursor> screenCursors;
  std::vector<std::string> hints;
  std::vector<vcl::TTimer*> timers;
  std::deque<std::pair<vcl::TControl*, vcl::TMessage>> queue;
  std::vector<std::string> dialogs;
  int dialogAnswer = vcl::mrNo;
  std::string openedWith;
  std::string pictureChoice;
  std::function<void()> onPump;  // runs once, at the next ProcessMessages
  int pumps = 0;
  int destroyed = 0;
  int updates = 0;
  int focused = 0;
  bool cursorKnown = false;  // whether GetCursorPos answers cursorPos
  vcl::TPoint cursorPos;
  int32_t wheelLines = 3;
};

}  // namespace vistrel::test
