// One Vistrel per user profile. A second start finds the running instance by its local socket,
// hands over the names of its command line (InstanceHandOver) and ends; the running instance
// holds a lock file for as long as it runs and answers on the socket. The socket is a plain Unix
// one watched by the event loop: Qt's local sockets would bring Qt Network and its ten libraries
// (Kerberos, proxies) into every start for this alone.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/instance/InstanceHandOver.h"

class QLockFile;
class QSocketNotifier;

namespace vistrel::app {

// The folder the socket lives in: the user's runtime folder when it is private to the user, else the
// profile folder when it is; empty when neither is.
std::string InstanceSocketFolder(const std::string& localFolder);
// The socket's path: from the user id and the profile folder, so that a profile of its own (as the
// tests give) is an instance of its own. Empty without a private folder: the program then runs
// without hand-over.
std::string InstanceSocketName(const std::string& localFolder);
// Whether the process at the other end of a connected local socket runs as this user.
bool IsOwnUserPeer(qintptr descriptor);

class TSingleInstance : public QObject {
 public:
  // localFolder: the user's data folder (made when missing; it holds the lock file).
  explicit TSingleInstance(const std::string& localFolder);
  ~TSingleInstance() override;

  // True when no running instance took the start over. With a running one: the names (none: just
  // the activation) are handed over and the answer is false once it accepted them; a refusal
  // gives true, and Claim then ends the start.
  bool CanStart(const std::vector<std::string>& names);
  // Takes the lock file and listens on the socket; false when another instance holds the lock.
  bool Claim();

  // The running instance's handling of a request: true answers 1. Set before Claim.
  std::function<bool(const THandOverRequest& request)> OnRequest;
  // A message from a peer that is not ours ("Invalid data structure passed in WM_COPYDATA").
  std::function<void(const std::string& message)> OnError;

  const std::string& SocketName() const { return FName; }

 private:
  class TPeer;
  // Sends one message and waits for the one-byte answer; false unless it is 1.
  bool send(const THandOverMessage& message);
  // Binds and listens on the socket's path; -1 when it cannot.
  int listenOn() const;
  void accept();
  void serve(TPeer& peer, const THandOverMessage& message);

  std::string FLocalFolder;
  std::string FName;
  std::unique_ptr<QLockFile> FLock;
  int FServer = -1;
  QSocketNotifier* FServerNotifier = nullptr;
};

}  // namespace vistrel::app
