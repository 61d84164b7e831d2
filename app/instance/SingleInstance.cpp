#include "app/instance/SingleInstance.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLockFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

// A connection to a live server is made at once; a refused or missing socket answers at once.
constexpr int kConnectMs = 2000;
// A peer that does not answer in this time is not waited for: the start then goes its own way,
// and the lock file still keeps it from running beside a live instance.
constexpr int kAnswerMs = 15 * 1000;
// sockaddr_un's path, with its final zero.
constexpr size_t kSocketPathMax = sizeof(sockaddr_un::sun_path) - 1;

uint32_t fnv1a(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// A folder only this user can write to: no other user can put a socket of their own there first.
bool isPrivateFolder(const std::string& folder) {
  struct stat info {};
  return !folder.empty() && ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A socket closed with its owner.
struct TSocket {
  explicit TSocket(int fd) : Fd(fd) {}
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  ~TSocket() {
    if (Fd >= 0) ::close(Fd);
  }
  bool Valid() const { return Fd >= 0; }
  int Release() { return std::exchange(Fd, -1); }
  int Fd;
};

bool socketAddress(const std::string& path, sockaddr_un& address) {
  if (path.empty() || path.size() > kSocketPathMax) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether fd is ready for events within ms.
bool waitFor(int fd, short events, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd one{fd, events, 0};
    const int ready = ::poll(&one, 1, int(std::max<int64_t>(0, left.count())));
    if (ready > 0) return (one.revents & events) != 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// A connected socket to the listener at path; -1 when none listens there or it does not take the
// connection in time.
int connectTo(const std::string& path) {
  sockaddr_un address{};
  if (!socketAddress(path, address)) return -1;
  TSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) return -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectMs);
  for (;;) {
    if (::connect(socket.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return socket.Release();
    // A listener whose queue is full is tried again until the time is up.
    if ((errno != EAGAIN && errno != EINTR) || std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::send(fd, data, size, MSG_NOSIGNAL);
    if (wrote > 0) {
      data += wrote;
      size -= size_t(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else if (wrote < 0 && errno == EAGAIN) {
      if (!waitFor(fd, POLLOUT, kConnectMs)) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string InstanceSocketFolder(const std::string& localFolder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && isPrivateFolder(runtime) && (std::string(runtime).find_first_of("\0") == std::string::npos))
    return rtl::ExcludeTrailingPathDelimiters(runtime);
  // Without a runtime folder, the profile's own folder, when it is the user's alone.
  const std::string local = rtl::ExcludeTrailingPathDelimiters(localFolder);
  if (isPrivateFolder(local)) return local;
  return {};
}

std::string InstanceSocketName(const std::string& localFolder) {
  const std::string folder = InstanceSocketFolder(localFolder);
  if (folder.empty()) return {};
  const std::string path =
      rtl::Format("%s/Vistrel-%u-%08x", folder.c_str(), unsigned(::getuid()), unsigned(fnv1a(localFolder)));
  return path.size() <= kSocketPathMax ? path : std::string();
}

bool IsOwnUserPeer(qintptr descriptor) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      size != sizeof(peer))
    return false;
  return peer.uid == ::getuid();
}

TSingleInstance::TSingleInstance(const std::string& localFolder) : FLocalFolder(localFolder) {
  // The profile folder may hold the socket: it is made before the place is chosen.
  QDir().mkpath(QString::fromStdString(FLocalFolder));
  FName = InstanceSocketName(FLocalFolder);
}

TSingleInstance::~TSingleInstance() {
  delete FServerNotifier;
  if (FServer >= 0) {
    ::close(FServer);
    // Only the instance that listens there removes it: the lock says it is ours.
    ::unlink(FName.c_str());
  }
}

bool TSingleInstance::send(const THandOverMessage& message) {
  const TSocket socket(connectTo(FName));
  if (!socket.Valid() || !IsOwnUserPeer(socket.Fd)) return false;
  const std::vector<uint8_t> frame = FrameMessage(message);
  if (!writeAll(socket.Fd, frame.data(), frame.size())) return false;
  uint8_t answer = 0;
  if (!waitFor(socket.Fd, POLLIN, kAnswerMs)) return false;
  ssize_t got;
  do got = ::read(socket.Fd, &answer, 1);
  while (got < 0 && errno == EINTR);
  return got == 1 && answer == 1;
}

bool TSingleInstance::CanStart(const std::vector<std::string>& names) {
  if (FName.empty()) return true;
  {
    // No running instance, or a listener that is not this user's: nothing is sent to it.
    const TSocket probe(connectTo(FName));
    if (!probe.Valid() || !IsOwnUserPeer(probe.Fd)) return true;
  }
  // Nothing to send counts as accepted.
  bool accepted = true;
  std::vector<std::string> given;
  for (const std::string& name : names)
    if (!name.empty()) given.push_back(name);
  if (!given.empty()) accepted = send({CopyDataTag, EncodeCommandLine(given)});
  if (accepted) send({WM_ACTIVATEINSTANCE, {}});
  return !accepted;
}

int TSingleInstance::listenOn() const {
  sockaddr_un address{};
  if (!socketAddress(FName, address)) return -1;
  TSocket server(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!server.Valid()) return -1;
  // The socket is the user's alone from its first moment: another user cannot connect before a
  // chmod would come.
  const mode_t previous = ::umask(077);
  int bound = ::bind(server.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (bound != 0 && errno == EADDRINUSE) {
    // We hold the lock: a socket left there belongs to an instance that is gone.
    ::unlink(FName.c_str());
    bound = ::bind(server.Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  ::umask(previous);
  if (bound != 0 || ::listen(server.Fd, SOMAXCONN) != 0) return -1;
  return server.Release();
}

bool TSingleInstance::Claim() {
  QDir().mkpath(QString::fromStdString(FLocalFolder));
  FLock = std::make_unique<QLockFile>(QString::fromStdString(rtl::IncludeTrailingPathDelimiter(FLocalFolder) + "vistrel.lock"));
  // A lock left by a process that is gone is taken over; a live instance's lock never goes stale
  // by age, however long it runs.
  FLock->setStaleLockTime(0);
  if (!FLock->tryLock(0)) {
    FLock.reset();
    return false;
  }
  if (FName.empty()) return true;  // no private place for the socket: runs alone, without hand-over
  FServer = listenOn();
  if (FServer < 0) return true;  // runs alone, without hand-over
  FServerNotifier = new QSocketNotifier(FServer, QSocketNotifier::Read, this);
  connect(FServerNotifier, &QSocketNotifier::activated, this, [this] { accept(); });
  return true;
}

// One connected peer: its bytes go to the reader until a message is whole; it is answered and closed
// once the message is served.
class TSingleInstance::TPeer : public QObject {
 public:
  TPeer(TSingleInstance& owner, int fd) : QObject(&owner), FOwner(owner), FSocket(fd), FNotifier(fd, QSocketNotifier::Read) {
    connect(&FNotifier, &QSocketNotifier::activated, this, [this] { readable(); });
  }
  // A peer gone meanwhile gets nothing, and no signal comes of it.
  void Answer(bool done) {
    const uint8_t answer = done ? 1 : 0;
    (void)!::send(FSocket.Fd, &answer, 1, MSG_NOSIGNAL);
  }

 private:
  void readable() {
    uint8_t buffer[4096];
    const ssize_t got = ::read(FSocket.Fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) {
      finish();
      return;
    }
    try {
      if (auto message = FReader.Feed(buffer, size_t(got))) {
        // Opening the names may run a dialog's event loop: nothing more is read meanwhile.
        FNotifier.setEnabled(false);
        FOwner.serve(*this, *message);
        finish();
      }
    } catch (const EHandOverError& e) {
      if (FOwner.OnError) FOwner.OnError(e.what());
      Answer(false);
      finish();
    }
  }
  void finish() {
    FNotifier.setEnabled(false);
    deleteLater();
  }

  TSingleInstance& FOwner;
  TSocket FSocket;
  QSocketNotifier FNotifier;
  THandOverReader FReader;
};

void TSingleInstance::accept() {
  for (;;) {
    TSocket peer(::accept4(FServer, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!peer.Valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    // Another user's process: not a word is read from it or answered.
    if (!IsOwnUserPeer(peer.Fd)) continue;
    new TPeer(*this, peer.Release());
  }
}

void TSingleInstance::serve(TPeer& peer, const THandOverMessage& message) {
  bool done = false;
  try {
    const THandOverRequest request = ReadHandOver(message);
    done = OnRequest && OnRequest(request);
  } catch (const EHandOverError& e) {
    if (OnError) OnError(e.what());
  }
  peer.Answer(done);
}

}  // namespace vistrel::app
