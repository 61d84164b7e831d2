#include "platform/sheets/SheetJob.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/ContentFolder.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetBuilder.h"

namespace vistrel::sheets {
namespace {

// The answer's longest text of a note or a reason.
constexpr size_t kMaxChildReason = 4096;

void putNumber(std::string& out, uint64_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }

bool takeNumber(std::string_view& in, uint64_t& n) {
  if (in.size() < sizeof n) return false;
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  return true;
}

void putString(std::string& out, std::string_view s) {
  putNumber(out, s.size());
  out += s;
}

bool takeString(std::string_view& in, std::string& s, size_t most) {
  uint64_t n = 0;
  if (!takeNumber(in, n) || n > in.size() || n > most) return false;
  s.assign(in.substr(0, n));
  in.remove_prefix(n);
  return true;
}

}  // namespace

std::string EncodeSheetAnswer(const TSheet& sheet) {
  std::string out = "S";
  putNumber(out, sheet.Rows.size());
  for (const TSheetRow& row : sheet.Rows) {
    putNumber(out, row.size());
    for (const std::string& cell : row) {
      putNumber(out, cell.size());
      out += cell;
    }
  }
  putNumber(out, sheet.Notes.size());
  for (const TSheetNote& note : sheet.Notes) {
    putNumber(out, note.Row);
    putNumber(out, note.Column);
    const std::string_view text = std::string_view(note.Text).substr(0, kMaxChildReason);
    putNumber(out, text.size());
    out += text;
  }
  return out;
}

std::string EncodeErrorAnswer(const std::string& reason) { return "E" + reason.substr(0, kMaxChildReason); }

std::string EncodeCreateErrorAnswer(const std::string& reason) { return "F" + reason.substr(0, kMaxChildReason); }

std::string EncodeNamesAnswer(const std::vector<std::string>& names) {
  std::string out = "N";
  putNumber(out, names.size());
  for (const std::string& name : names) putString(out, name);
  return out;
}

std::string EncodeDoneAnswer() { return "K"; }

bool IsFailureAnswer(std::string_view answer) { return answer.empty() || answer[0] == 'E' || answer[0] == 'F'; }

TSheet DecodeSheetAnswer(std::string_view in, const TSheetLimits& limits, const std::function<void()>& damaged) {
  if (in.empty()) damaged();
  const char kind = in[0];
  in.remove_prefix(1);
  if (kind == 'E') {
    if (in.empty() || in.size() > kMaxChildReason) damaged();
    throw ESheetError(std::string(in));
  }
  if (kind != 'S') damaged();
  TSheetBuilder sheet(limits);
  uint64_t rows = 0;
  if (!takeNumber(in, rows) || rows > limits.MaxRows) damaged();
  for (uint64_t r = 0; r < rows; ++r) {
    uint64_t cells = 0;
    if (!takeNumber(in, cells) || cells > limits.MaxColumns) damaged();
    TSheetRow row;
    for (uint64_t c = 0; c < cells; ++c) {
      uint64_t bytes = 0;
      if (!takeNumber(in, bytes) || bytes > in.size() || bytes > limits.MaxCellBytes) damaged();
      row.emplace_back(in.substr(0, bytes));
      in.remove_prefix(bytes);
    }
    sheet.Add(std::move(row));
  }
  TSheet result = sheet.Take();
  uint64_t notes = 0;
  if (!takeNumber(in, notes) || notes > limits.MaxNotes + 1) damaged();
  for (uint64_t n = 0; n < notes; ++n) {
    uint64_t row = 0, column = 0, bytes = 0;
    if (!takeNumber(in, row) || !takeNumber(in, column) || !takeNumber(in, bytes) || bytes > in.size() ||
        bytes > kMaxChildReason)
      damaged();
    result.Notes.push_back({static_cast<size_t>(row), static_cast<size_t>(column), std::string(in.substr(0, bytes))});
    in.remove_prefix(bytes);
  }
  if (!in.empty()) damaged();
  return result;
}

size_t MaxSheetAnswerBytes(const TSheetLimits& limits) {
  return limits.MaxTextBytes + (limits.MaxCells + limits.MaxRows + 3) * sizeof(uint64_t) +
         (limits.MaxNotes + 1) * (3 * sizeof(uint64_t) + kMaxChildReason) + kMaxChildReason;
}

void WriteAnswer(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

namespace {

constexpr std::string_view kJobMagic = "VSJ1";
constexpr size_t kMaxJobText = 64 * 1024;  // a file name, a connection string, a table's name
constexpr uint64_t kMaxTables = 65536;     // the tables of a page, a database or a data source

// The limits' fields in the order they travel.
std::vector<size_t*> limitFields(TSheetLimits& l) {
  return {&l.MaxFileBytes, &l.MaxEntryBytes, &l.MaxEntries, &l.MaxRows,    &l.MaxColumns,
          &l.MaxCellBytes, &l.MaxCells,      &l.MaxTextBytes, &l.MaxNotes};
}

[[noreturn]] void damagedJob() { throw ESheetError("The request is damaged"); }

}  // namespace

std::string EncodeSheetJob(const TSheetJob& job) {
  std::string out(kJobMagic);
  out += static_cast<char>(job.Kind);
  putString(out, job.Format);
  putString(out, job.FileName);
  putString(out, job.TableName);
  TSheetLimits limits = job.Limits;
  for (const size_t* field : limitFields(limits)) putNumber(out, *field);
  putNumber(out, static_cast<uint64_t>(static_cast<int64_t>(limits.MaxXmlDepth)));
  putNumber(out, (job.Styled ? 1u : 0u) | (job.Header ? 2u : 0u));
  putNumber(out, job.OddRows);
  putNumber(out, job.EvenRows);
  out += EncodeSheetAnswer(job.Sheet);
  return out;
}

TSheetJob DecodeSheetJob(std::string_view in) {
  TSheetJob job;
  if (in.substr(0, kJobMagic.size()) != kJobMagic || in.size() < kJobMagic.size() + 1) damagedJob();
  in.remove_prefix(kJobMagic.size());
  job.Kind = static_cast<TSheetJobKind>(in[0]);
  if (job.Kind != TSheetJobKind::jkRead && job.Kind != TSheetJobKind::jkTables && job.Kind != TSheetJobKind::jkWrite)
    damagedJob();
  in.remove_prefix(1);
  if (!takeString(in, job.Format, kMaxJobText) || !takeString(in, job.FileName, kMaxJobText) ||
      !takeString(in, job.TableName, kMaxJobText))
    damagedJob();
  for (size_t* field : limitFields(job.Limits)) {
    uint64_t n = 0;
    if (!takeNumber(in, n)) damagedJob();
    *field = static_cast<size_t>(n);
  }
  uint64_t depth = 0;
  if (!takeNumber(in, depth) || depth > 4096) damagedJob();
  job.Limits.MaxXmlDepth = static_cast<int32_t>(depth);
  uint64_t style = 0, odd = 0, even = 0;
  if (!takeNumber(in, style) || !takeNumber(in, odd) || !takeNumber(in, even) || style > 3 || odd > UINT32_MAX ||
      even > UINT32_MAX)
    damagedJob();
  job.Styled = (style & 1) != 0;
  job.Header = (style & 2) != 0;
  job.OddRows = static_cast<uint32_t>(odd);
  job.EvenRows = static_cast<uint32_t>(even);
  job.Sheet = DecodeSheetAnswer(in, job.Limits, [] { damagedJob(); });
  return job;
}

std::string ReaderProgram() {
  const std::string exe = rtl::ExecutableFolder();
  for (const std::string& candidate :
       {exe + "vistrel-reader", exe + "../libexec/vistrel/vistrel-reader", exe + "../vistrel-reader"})
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  return exe + "vistrel-reader";
}

namespace {

// The reader program kept for the session: a job costs neither a program's start nor its
// libraries' loading, which cost more than most readings. What goes wrong in it ends it alone.
class TReaderSession {
 public:
  pid_t Pid() const { return FPid; }
  double Seconds() const { return FSeconds; }

  // False when it cannot be started.
  bool Start(const std::string& program) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    FPid = rtl::SpawnProgram(program, {"--session", std::to_string(::getpid())}, pair[1]);
    ::close(pair[1]);
    if (FPid < 0) {
      ::close(pair[0]);
      return false;
    }
    FSocket = pair[0];
    FSeconds = 0;
    return true;
  }

  // Reaps a reader that has ended by itself; true when it is still running.
  bool Alive() {
    if (FPid < 0) return false;
    int status = 0;
    if (::waitpid(FPid, &status, WNOHANG) != FPid) return true;
    FPid = -1;
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    End();
    return false;
  }

  // Kills and reaps it; its exit code when it had ended by itself (127: it could not run).
  int End() {
    if (FSocket >= 0) ::close(FSocket);
    FSocket = -1;
    FSeconds = 0;
    if (FPid < 0) return FExitCode;
    // A reader that has ended keeps its status through the kill.
    ::kill(FPid, SIGKILL);
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(FPid, &status, 0)) < 0 && errno == EINTR) {
    }
    FExitCode = ended == FPid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    FPid = -1;
    return FExitCode;
  }

  enum class TExchange { Answered, Silent, Broken };
  // The job sent and its reply read before deadline. Silent: the reader ended without a word of
  // a reply (it may have gone before it took the job); Broken: it went wrong later, took too long
  // or said nonsense.
  TExchange Exchange(std::string_view frame, size_t maxAnswer, std::chrono::steady_clock::time_point deadline,
                     TReaderReply& reply, std::string& answer) {
    bool anyReply = false;
    while (!frame.empty()) {
      if (!wait(POLLOUT, deadline)) return TExchange::Broken;
      const ssize_t n = ::send(FSocket, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return TExchange::Silent;
      frame.remove_prefix(static_cast<size_t>(n));
    }
    std::string head;
    bool closed = false;
    if (!receive(head, kReaderReplyHead, deadline, anyReply, closed))
      return closed && !anyReply ? TExchange::Silent : TExchange::Broken;
    reply = DecodeReaderReplyHead(head);
    if (reply.Length > maxAnswer || !receive(answer, reply.Length, deadline, anyReply, closed))
      return TExchange::Broken;
    FSeconds = static_cast<double>(reply.CpuMicros) * 1e-6;
    return TExchange::Answered;
  }

 private:
  pid_t FPid = -1;
  int FSocket = -1;
  int FExitCode = -1;
  double FSeconds = 0;

  bool wait(short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
      const auto ms =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (ms <= 0) return false;
      pollfd p{FSocket, events, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(ms, INT32_MAX)));
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  // closed: the reader closed the socket (it has ended), rather than the time ran out.
  bool receive(std::string& out, size_t bytes, std::chrono::steady_clock::time_point deadline, bool& any,
               bool& closed) {
    out.resize(bytes);
    size_t got = 0;
    while (got < bytes) {
      if (!wait(POLLIN, deadline)) return false;
      const ssize_t n = ::recv(FSocket, out.data() + got, bytes - got, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      closed = n == 0 || (n < 0 && errno == ECONNRESET);
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
      any = true;
    }
    return true;
  }
};

std::mutex& sessionLock() {
  static std::mutex lock;
  return lock;
}

// Never destroyed: it is the process's until its end, when the reader sees its socket close.
TReaderSession& session() {
  static TReaderSession* const s = new TReaderSession;
  return *s;
}

// The reader's time to answer beyond the job's own: its start, the fork, the reaping.
constexpr std::chrono::seconds kReaderMargin{10};

// The answer of the job run in the reader; errors thrown as the reader gave them, a reader that
// went wrong as damagedText.
std::string runJob(const TSheetJob& job, const std::string& damagedText) {
  const std::string program = ReaderProgram();
  const size_t maxAnswer = MaxSheetAnswerBytes(job.Limits);
  const std::string frame = EncodeReaderRequest(EncodeSheetJob(job), kReaderTime, maxAnswer);
  const auto cannotStart = [&] {
    throw ESheetError(rtl::Format("The reader program \"%s\" cannot be started", program.c_str()));
  };
  std::lock_guard<std::mutex> hold(sessionLock());
  TReaderSession& reader = session();
  TReaderReply reply;
  std::string answer;
  for (bool again = true;; again = false) {
    const bool fresh = !reader.Alive();
    if (fresh && !reader.Start(program)) cannotStart();
    const auto outcome = reader.Exchange(frame, maxAnswer, std::chrono::steady_clock::now() + kReaderTime + kReaderMargin,
                                         reply, answer);
    if (outcome == TReaderSession::TExchange::Answered) break;
    const int exitCode = reader.End();
    if (outcome == TReaderSession::TExchange::Silent) {
      // A reader that died while it waited (killed, or its machine short of memory) is started
      // again for the job, once: a file that ended the reader itself ends the next one too, and
      // the job fails all the same. One that cannot run at all says so at once.
      if (fresh && exitCode == 127) cannotStart();
      if (!fresh && again) continue;
    }
    throw ESheetError(damagedText);
  }
  if (reply.End != static_cast<uint64_t>(rtl::TChildRun::TEnd::Exited) || reply.ExitCode != 0 || answer.empty())
    throw ESheetError(damagedText);
  if (answer[0] == 'F') {
    if (answer.size() < 2 || answer.size() > kMaxChildReason + 1) throw ESheetError(damagedText);
    throw rtl::EFCreateError(answer.substr(1));
  }
  return answer;
}

}  // namespace

TSheet ReadThroughReader(const TSheetJob& job, const std::string& damagedText) {
  return DecodeSheetAnswer(runJob(job, damagedText), job.Limits, [&] { throw ESheetError(damagedText); });
}

std::vector<std::string> TableNamesThroughReader(const TSheetJob& job, const std::string& damagedText) {
  const std::string answer = runJob(job, damagedText);
  std::string_view in = answer;
  if (in[0] != 'N') {
    DecodeSheetAnswer(in, job.Limits, [&] { throw ESheetError(damagedText); });  // an error's reason
    throw ESheetError(damagedText);
  }
  in.remove_prefix(1);
  uint64_t count = 0;
  if (!takeNumber(in, count) || count > kMaxTables) throw ESheetError(damagedText);
  std::vector<std::string> names;
  for (uint64_t i = 0; i < count; ++i) {
    std::string name;
    if (!takeString(in, name, kMaxJobText)) throw ESheetError(damagedText);
    names.push_back(std::move(name));
  }
  if (!in.empty()) throw ESheetError(damagedText);
  return names;
}

void WriteThroughReader(const TSheetJob& job, const std::string& damagedText) {
  const std::string answer = runJob(job, damagedText);
  if (answer == EncodeDoneAnswer()) return;
  if (answer[0] == 'E') DecodeSheetAnswer(answer, job.Limits, [&] { throw ESheetError(damagedText); });
  throw ESheetError(damagedText);
}

pid_t ReaderSessionProcess() {
  std::lock_guard<std::mutex> hold(sessionLock());
  return session().Alive() ? session().Pid() : -1;
}

double ReaderSessionSeconds() {
  std::lock_guard<std::mutex> hold(sessionLock());
  return session().Seconds();
}

void EndReaderSession() {
  std::lock_guard<std::mutex> hold(sessionLock());
  session().End();
}

std::string EncodeReaderRequest(std::string_view request, std::chrono::milliseconds wall, size_t maxAnswer) {
  std::string out;
  putNumber(out, static_cast<uint64_t>(wall.count()));
  putNumber(out, maxAnswer);
  putString(out, request);
  return out;
}

std::string EncodeReaderReplyHead(const TReaderReply& reply) {
  std::string out;
  for (const uint64_t n : {reply.End, reply.ExitCode, reply.Signal, reply.CpuMicros, reply.Length}) putNumber(out, n);
  return out;
}

TReaderReply DecodeReaderReplyHead(std::string_view head) {
  TReaderReply reply;
  for (uint64_t* n : {&reply.End, &reply.ExitCode, &reply.Signal, &reply.CpuMicros, &reply.Length})
    if (!takeNumber(head, *n)) *n = UINT64_MAX;
  return reply;
}

}  // namespace vistrel::sheets
