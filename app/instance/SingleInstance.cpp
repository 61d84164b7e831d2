#include "app/instance/SingleInstance.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <cstdlib>
#include <memory>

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

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::send(const THandOverMessage& message) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(FName));
  if (!socket.waitForConnected(kConnectMs) || !IsOwnUserPeer(socket.socketDescriptor())) return false;
  const std::vector<uint8_t> frame = FrameMessage(message);
  socket.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
  if (!socket.waitForBytesWritten(kConnectMs)) return false;
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(kAnswerMs)) return false;
  char answer = 0;
  return socket.read(&answer, 1) == 1 && answer == 1;
}

bool TSingleInstance::CanStart(const std::vector<std::string>& names) {
  if (FName.empty()) return true;
  {
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(FName));
    // No running instance, or a listener that is not this user's: nothing is sent to it.
    if (!probe.waitForConnected(kConnectMs) || !IsOwnUserPeer(probe.socketDescriptor())) return true;
    probe.abort();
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
  FServer = new QLocalServer(this);
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(FName);
  if (!FServer->listen(name)) {
    // We hold the lock: a socket left there belongs to an instance that is gone.
    QLocalServer::removeServer(name);
    if (!FServer->listen(name)) return true;  // runs alone, without hand-over
  }
  connect(FServer, &QLocalServer::newConnection, this, [this] { accept(); });
  return true;
}

void TSingleInstance::accept() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!IsOwnUserPeer(socket->socketDescriptor())) {
      // Another user's process: not a word is read from it or answered.
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto reader = std::make_shared<THandOverReader>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader] {
      const QByteArray bytes = socket->readAll();
      try {
        if (auto message = reader->Feed(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())))
          serve(socket, *message);
      } catch (const EHandOverError& e) {
        if (OnError) OnError(e.what());
        socket->write(QByteArray(1, '\0'));
        socket->disconnectFromServer();
      }
    });
  }
}

void TSingleInstance::serve(QLocalSocket* socket, const THandOverMessage& message) {
  // Opening the names may run a dialog's event loop, in which the peer may go away.
  const QPointer<QLocalSocket> guard(socket);
  bool done = false;
  try {
    const THandOverRequest request = ReadHandOver(message);
    done = OnRequest && OnRequest(request);
  } catch (const EHandOverError& e) {
    if (OnError) OnError(e.what());
  }
  if (!guard) return;
  socket->write(QByteArray(1, done ? '\1' : '\0'));
  socket->disconnectFromServer();
}

}  // namespace vistrel::app
