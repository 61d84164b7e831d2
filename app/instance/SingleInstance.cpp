#include "app/instance/SingleInstance.h"

#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <memory>

#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

// A connection to a live server is made at once; a refused or missing socket answers at once.
constexpr int kConnectMs = 2000;
// The running instance answers once it has opened the names, a save question included.
constexpr int kAnswerMs = 10 * 60 * 1000;

uint32_t fnv1a(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

}  // namespace

std::string InstanceSocketName(const std::string& localFolder) {
  return rtl::Format("Vistrel-%u-%08x", unsigned(::getuid()), unsigned(fnv1a(localFolder)));
}

TSingleInstance::TSingleInstance(const std::string& localFolder)
    : FLocalFolder(localFolder), FName(InstanceSocketName(localFolder)) {}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::send(const THandOverMessage& message) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(FName));
  if (!socket.waitForConnected(kConnectMs)) return false;
  const std::vector<uint8_t> frame = FrameMessage(message);
  socket.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
  if (!socket.waitForBytesWritten(kConnectMs)) return false;
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(kAnswerMs)) return false;
  char answer = 0;
  return socket.read(&answer, 1) == 1 && answer == 1;
}

bool TSingleInstance::CanStart(const std::vector<std::string>& names) {
  {
    QLocalSocket probe;
    probe.connectToServer(QString::fromStdString(FName));
    if (!probe.waitForConnected(kConnectMs)) return true;  // no running instance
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
