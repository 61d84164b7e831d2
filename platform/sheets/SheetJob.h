// The files whose readers and writers load only in the reader program (vistrel-reader, whose
// libraries would cost every start and whose faults must not cost the program): the job the
// program asks of it, the answer it gives, both as the bytes of its pipes, and the run of one job.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

enum class TSheetJobKind : char { jkRead = 'R', jkTables = 'T', jkWrite = 'W' };

struct TSheetJob {
  TSheetJobKind Kind = TSheetJobKind::jkRead;
  // What reads or writes the file: "paradox", "dbase", "html", "wps", "access", "word", "odbc",
  // "spss", "outlook", "excel" (XLSX or XLS), "ods"; writes "xlsx" and "ods".
  std::string Format;
  std::string FileName;   // the file, or an ODBC connection string (sent through the pipe only)
  std::string TableName;  // read: the table chosen (empty: the first); write: the table's name
  TSheetLimits Limits;
  TSheet Sheet;  // write: the rows
  // write, XLSX: the rows' alternating colours (TColor) when Styled, the first row a header's.
  bool Styled = false;
  bool Header = false;
  uint32_t OddRows = 0;
  uint32_t EvenRows = 0;
};

std::string EncodeSheetJob(const TSheetJob& job);
// ESheetError "The request is damaged" for anything but a whole job.
TSheetJob DecodeSheetJob(std::string_view bytes);

// A sheet, its notes included, a reader's reason, a failure to create the file, the names of a
// file's tables, or a write done, as the bytes a child process answers with.
std::string EncodeSheetAnswer(const TSheet& sheet);
std::string EncodeErrorAnswer(const std::string& reason);
std::string EncodeCreateErrorAnswer(const std::string& reason);
std::string EncodeNamesAnswer(const std::vector<std::string>& names);
std::string EncodeDoneAnswer();
// An answer that gives a failure (a reader's reason, a file not created), or none.
bool IsFailureAnswer(std::string_view answer);
// The sheet of an answer, rebuilt within limits; ESheetError with the reason of an error answer;
// damaged() (which throws) for anything but a whole answer.
TSheet DecodeSheetAnswer(std::string_view answer, const TSheetLimits& limits, const std::function<void()>& damaged);
// The longest answer a sheet within limits gives.
size_t MaxSheetAnswerBytes(const TSheetLimits& limits);
// Writes all of bytes to fd (a pipe), short of an error.
void WriteAnswer(int fd, std::string_view bytes);

// The reader program: beside the executable (the build tree's program), in libexec/vistrel of its
// prefix (installed), or in the folder above it (the build tree's tests and benchmarks).
std::string ReaderProgram();

// The job done by the reader program kept for the session (started at the first job, ended with
// this thread, started again when it has died or ended after a failed job), within kReaderTime
// and the job's processor time, memory and answer bounds. What the reader gives for the job: its
// rows, its tables' names, or nothing for a write. ESheetError with the reader's reason;
// rtl::EFCreateError when the file to write cannot be made; ESheetError(damagedText) when the
// reader crashes, stops, answers with anything but a whole answer, or takes longer (it is then
// ended); ESheetError "The reader program \"%s\" cannot be started". One job at a time: callers
// on other threads wait.
inline constexpr std::chrono::milliseconds kReaderTime = std::chrono::minutes(2);
TSheet ReadThroughReader(const TSheetJob& job, const std::string& damagedText);
std::vector<std::string> TableNamesThroughReader(const TSheetJob& job, const std::string& damagedText);
void WriteThroughReader(const TSheetJob& job, const std::string& damagedText);

// The session's reader program: its pid (-1: none running), the processor time it and the job
// children it reaped have used as it said at its last answer (seconds; this process's own
// RUSAGE_CHILDREN has it only once the reader is reaped), and its end (it is reaped).
pid_t ReaderSessionProcess();
double ReaderSessionSeconds();
void EndReaderSession();

// The frames of the session's socket. The program sends a job's request with the job's wall time
// (which gives its processor time) and the most its answer may hold; the reader answers with how
// the job ended (a rtl::TChildRun's End: Exited, or OutputTooLong with no answer; exit code and
// signal 0), its processor time so far with the children it reaped, and the answer.
struct TReaderReply {
  uint64_t End = 0, ExitCode = 0, Signal = 0, CpuMicros = 0, Length = 0;
};
inline constexpr size_t kReaderRequestHead = 3 * sizeof(uint64_t);
inline constexpr size_t kReaderReplyHead = 5 * sizeof(uint64_t);
std::string EncodeReaderRequest(std::string_view request, std::chrono::milliseconds wall, size_t maxAnswer);
std::string EncodeReaderReplyHead(const TReaderReply& reply);
TReaderReply DecodeReaderReplyHead(std::string_view head);

}  // namespace vistrel::sheets
