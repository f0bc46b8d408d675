// tarkino-grade: grades a class. Each student's folder holds the program's source; it is
// assembled in memory and run on every case of a cases file, students in parallel
// in grader processes of their own, and the grades come out as one row per student, in CSV
// and in JSON, with each student's mark, for Moodle's grade import and as Gradescope results.
// Exit code 0 graded, 2 usage, 3 a cases file or folder that cannot be read, or a cases file
// the model answer fails.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/files.h"
#include "platform/system/process.h"
#include "program/io_messages.h"
#include "tools/cases_file.h"
#include "tools/grading.h"
#include "tools/text_safety.h"
#include "tools/tool_names.h"
#include "tools/tool_support.h"

namespace {

using tools::CaseSet;
using tools::StudentResult;

// The exit status as callers see it. A usage problem returns 2 before a file is read. Grade starts
// from 0 and moves to 3 when a student's row is unreadable or a report cannot be written, but it
// still goes on to the remaining reports, so a 3 can come with a full table on the output.
constexpr int kGraded = 0;
constexpr int kUsage = 2;
constexpr int kUnreadable = 3;

constexpr std::string_view kUsageLine =
    "uso: tarkino-grade [-j N] [--shard K/N] [--tiempo S] [--referencia CARPETA] [--csv FICHERO]\n"
    "                   [--json FICHERO] [--moodle FICHERO] [--gradescope CARPETA] CASOS CARPETA...\n"
    "     tarkino-grade --merge [--csv FICHERO] INFORME.csv...\n";
constexpr std::string_view kHelpText =
    "Califica una clase: en cada CARPETA (una por alumno) ensambla en memoria el programa que\n"
    "nombra CASOS (la carpeta del alumno no se toca), lo ejecuta en cada caso y escribe una\n"
    "línea por alumno con su nota, y una última con el resumen de la clase.\n"
    "  -j N             califica N alumnos a la vez (por omisión, todos los núcleos)\n"
    "  --shard K/N      sólo la parte K de N de las carpetas, en orden estable\n"
    "  --tiempo S       segundos como mucho por alumno (por omisión, 10)\n"
    "  --referencia CARPETA  la respuesta modelo: si falla algún caso, no se califica nada\n"
    "  --csv FICHERO    el informe para una hoja de cálculo (UTF-8, con cabecera)\n"
    "  --json FICHERO   el informe como un objeto JSON\n"
    "  --moodle FICHERO las notas para la importación de calificaciones de Moodle\n"
    "  --gradescope CARPETA  un results.json de Gradescope por alumno\n"
    "  --merge          une los informes CSV de las partes en uno (a FICHERO o a la salida)\n"
    "El fichero CASOS, una directiva por línea (\";\" empieza un comentario):\n"
    "  programa MULT\n"
    "  pasos 100000\n"
    "  nota 10\n"
    "  caso \"3 por 4\"  X=3 Y=4  espera R=12\n"
    "  caso \"oculto\"  peso 2 oculto  X=5 Y=5  espera R=25\n"
    "  caso \"A final\"  X=2 Y=2  espera A=4 CP=0\n"
    "A y CP son los registros; /A y /CP, etiquetas que se llaman así. Valores en decimal o\n"
    "en octal con una \"o\" al final (0014o).\n"
    "Salida: 0 calificado, 2 uso, 3 un fichero de casos o una carpeta que no se puede leer,\n"
    "o unos casos que la respuesta modelo no pasa.\n";
constexpr std::string_view kToolPrefix = "tarkino-grade: ";

constexpr std::string_view kNoCases = "falta el fichero de CASOS";
constexpr std::string_view kNoFolders = "falta alguna CARPETA";
constexpr std::string_view kNoReports = "--merge necesita uno o más informes CSV";
constexpr std::string_view kUnknownOption = "opción desconocida ";
constexpr std::string_view kMissingValue = "falta el valor de ";
constexpr std::string_view kRepeatedOption = "opción repetida ";
constexpr std::string_view kBadJobs = "-j necesita un número de 1 a 1024";
constexpr std::string_view kBadShard = "--shard necesita K/N, con 1 <= K <= N";
constexpr std::string_view kEmptyFolder = "una CARPETA no puede ser un nombre vacío";
constexpr std::string_view kBadTime = "--tiempo necesita un número de segundos de 1 a 3600";
constexpr std::string_view kModelAnswer = "la respuesta modelo ";
constexpr std::string_view kModelFails = " no pasa el caso ";
constexpr std::string_view kSameResultsFolder = ": dos carpetas dan el mismo nombre en --gradescope";
constexpr std::string_view kMissingPart = ": falta la parte ";
constexpr std::string_view kNoSummary = ": falta el resumen";
constexpr std::string_view kSeconds = " s";
constexpr std::string_view kMergeOnlyCsv = "--merge sólo escribe CSV (--csv)";
constexpr std::string_view kNotCsv = ": no es un informe CSV de tarkino-grade";
constexpr std::string_view kOtherCases = ": sus casos no son los de ";
constexpr std::string_view kFolderTwice = ": la carpeta ya está en otro informe: ";
constexpr std::string_view kTooLargeFile = ": es demasiado grande";
constexpr std::string_view kProgress = "Calificando ";
constexpr std::string_view kLostGrader = "el proceso que lo calificaba terminó sin resultado";

// 64 MiB, the limit for each CSV report that Merge reads. The size_t operand makes the shift
// happen in size_t rather than in int.
constexpr size_t kLargestTextFile = size_t{64} << 20;
// A class's cases fit many times over; the cases of a larger file, held as the graders hold
// them, would need more memory than a lab's limit gives.
constexpr size_t kLargestCasesFile = size_t{4} << 20;
// Bounds both the -j value and the number of jobs derived from the processor count.
constexpr int kLargestJobs = 1024;
constexpr unsigned kDefaultSeconds = 10;
constexpr unsigned kLargestSeconds = 3600;

// The result of fwrite is not looked at here. Grade and Merge learn of a failed write to the
// standard output from fflush and ferror just before they return.
void Print(FILE* to, std::string_view text) { fwrite(text.data(), 1, text.size(), to); }

int Usage(std::string_view problem) {
  Print(stderr, std::string(kToolPrefix) + std::string(problem) + "\n");
  Print(stderr, kUsageLine);
  return kUsage;
}

// Returns the exit code, so that a caller can print the message and leave in one statement, or
// keep the code and go on, as Grade does for its reports.
int Failure(std::string_view message) {
  Print(stderr, std::string(kToolPrefix) + std::string(message) + "\n");
  return kUnreadable;
}

// An empty optional means the option was not given. ParseArguments relies on that to refuse a
// repeated option, and the defaults are filled in later, where each value is used.
struct Options {
  std::optional<int> jobs;
  std::optional<std::pair<size_t, size_t>> shard;
  std::optional<std::string> csv;
  std::optional<std::string> json;
  std::optional<std::string> moodle;
  std::optional<std::string> gradescope;
  std::optional<std::string> reference;
  std::optional<unsigned> seconds;
  bool merge = false;
  std::vector<std::string> names;  // CASES then folders, or the reports to merge
};

enum class Parsed { Run, Help, Usage };

// Fills o from left to right and stops at the first problem. The caller passes an empty problem,
// because a non-empty one is the sign that the option just read was wrong. Parsed::Usage comes
// with a problem text; Parsed::Help comes at once, whatever follows it.
Parsed ParseArguments(int argc, char** argv, Options& o, std::string& problem) {
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    // A lone "-" and an empty argument count as names, not options. Grade refuses an empty folder
    // name later. The test also ensures that argument[1] exists for the code below.
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      o.names.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") return Parsed::Help;
    if (argument == "--merge") {
      o.merge = true;
      continue;
    }
    std::string_view option = argument;
    std::optional<std::string_view> value;
    // "-j4" carries its value in the same argument, while a bare "-j" falls through and takes the
    // next one.
    if (argument.substr(0, 2) == "-j" && argument.size() > 2) {
      option = "-j";
      value = argument.substr(2);
    } else if (const size_t equals = argument.find('='); equals != std::string_view::npos && argument[1] == '-') {
      // The split is at the first "=", so "--csv=a=b" gives the value "a=b".
      option = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Checked before a value is taken, so that an unknown option at the end of the line is
    // reported as unknown and not as lacking its value.
    if (option != "-j" && option != "--shard" && option != "--csv" && option != "--json" && option != "--moodle" &&
        option != "--gradescope" && option != "--referencia" && option != "--tiempo") {
      problem = std::string(kUnknownOption) + tools::Echoed(argument);
      return Parsed::Usage;
    }
    if (!value) {
      if (k + 1 >= argc) {
        problem = std::string(kMissingValue) + std::string(option);
        return Parsed::Usage;
      }
      // The next argument is taken whatever it looks like, so "--csv -" names the standard output.
      // The increment keeps the loop from reading it again as an argument.
      value = argv[++k];
    }
    const std::string repeated = std::string(kRepeatedOption) + std::string(option);
    if (option == "-j") {
      const auto jobs = tools::ParseDecimal(*value, kLargestJobs);
      if (o.jobs) problem = repeated;
      else if (!jobs || *jobs == 0) problem = kBadJobs;
      else o.jobs = static_cast<int>(*jobs);
    } else if (option == "--shard") {
      const size_t slash = value->find('/');
      // Text that does not parse becomes 0, which the range test below refuses. Without a slash,
      // parts is 0 and any part fails: "3" gives 3 > 0. "2/3" passes, "4/3" and "0/3" do not.
      const uint64_t part = tools::ParseDecimal(value->substr(0, slash), 1u << 20).value_or(0);
      const uint64_t parts = slash == std::string_view::npos
                                 ? 0
                                 : tools::ParseDecimal(value->substr(slash + 1), 1u << 20).value_or(0);
      if (o.shard) problem = repeated;
      else if (part == 0 || part > parts) problem = kBadShard;
      else o.shard = std::make_pair(static_cast<size_t>(part), static_cast<size_t>(parts));
    } else if (option == "--csv") {
      if (o.csv) problem = repeated;
      else o.csv = std::string(*value);
    } else if (option == "--moodle") {
      if (o.moodle) problem = repeated;
      else o.moodle = std::string(*value);
    } else if (option == "--gradescope") {
      if (o.gradescope) problem = repeated;
      else o.gradescope = std::string(*value);
    } else if (option == "--referencia") {
      if (o.reference) problem = repeated;
      else o.reference = std::string(*value);
    } else if (option == "--tiempo") {
      const auto seconds = tools::ParseDecimal(*value, kLargestSeconds);
      if (o.seconds) problem = repeated;
      else if (!seconds || *seconds == 0) problem = kBadTime;
      else o.seconds = static_cast<unsigned>(*seconds);
    } else {
      if (o.json) problem = repeated;
      else o.json = std::string(*value);
    }
    // The one exit for the bad or repeated values found in the branches above.
    if (!problem.empty()) return Parsed::Usage;
  }
  return Parsed::Run;
}

// A whole text file; a name that is no file is refused before it is opened.
bool ReadTextFile(const std::string& path, size_t limit, std::string& bytes, std::string& problem) {
  // Probing first keeps a name such as a folder from being opened. The read below still has its
  // own NotAFile outcome, since the name can change between the two calls.
  const tools::FileProbe probe = tools::ProbeFile(path);
  switch (probe.kind) {
    case tools::FileKind::Missing:
      problem = std::string(tools::kNoSuchFileText) + tools::Echoed(path);
      return false;
    case tools::FileKind::NotAFile:
      problem = tools::Echoed(path) + ": " + std::string(program::FatalIoMessage(platform::kIoAccessDenied));
      return false;
    case tools::FileKind::Unreadable:
      problem = tools::Echoed(path) + ": " + std::string(program::FatalIoMessage(probe.code));
      return false;
    case tools::FileKind::Regular: break;
  }
  // The limit bounds how much is held in memory; a longer file is reported as too large instead of
  // being cut.
  const platform::WholeReadResult read = platform::ReadWholeFile(path, limit, bytes);
  int error = read.error;
  switch (read.outcome) {
    case platform::WholeRead::Ok: return true;
    case platform::WholeRead::NotAFile: error = EACCES; break;
    case platform::WholeRead::TooLarge: problem = tools::Echoed(path) + std::string(kTooLargeFile); return false;
    case platform::WholeRead::Failed: break;
  }
  // Reached for NotAFile, with EACCES put in as the error, and for Failed, with the error the read
  // gave.
  problem = tools::Echoed(path) + ": " + std::string(program::FatalIoMessage(platform::IoResultFromErrno(error)));
  return false;
}

// Lines to a file that replaces the old one only when complete; "-" is the standard output.
bool WriteReport(const std::string& path, const std::vector<std::string>& lines, std::string& problem) {
  // Lines end in CR LF here. A write error is not reported through problem on this path; the
  // caller's check of the standard output finds it.
  if (path == "-") {
    for (const std::string& line : lines) Print(stdout, line + "\r\n");
    return true;
  }
  platform::TextWriter writer;
  platform::IoResult r = platform::CreateTextReplacing(path, writer);
  // The loop stops at the first line that fails, and r keeps that first error for the message.
  for (size_t i = 0; i < lines.size() && r == platform::kIoOk; ++i) r = platform::WriteTextLine(writer, lines[i]);
  // The writer is either abandoned or closed, not both. Closing can fail too, so its result
  // replaces r before success is decided.
  if (r != platform::kIoOk) {
    platform::AbandonTextWrite(writer);
  } else {
    r = platform::CloseTextWrite(writer);
  }
  if (r == platform::kIoOk) return true;
  problem = tools::Echoed(path) + ": " + std::string(program::FatalIoMessage(r));
  return false;
}

// ---- the grader processes ----

void PutLength(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Reads back what PutLength wrote, lowest byte first whatever the processor's own order: 300
// travels as 2C 01 and six zero bytes. The cast to unsigned char matters, because a byte of 80 or
// more in a signed char would extend its sign over the higher bits.
uint64_t GetLength(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// What a grader needs to work, all of it borrowed from GradeAll, which waits for its workers
// before these objects go out of scope.
struct GraderJob {
  platform::SharedCounter* next;
  const std::vector<std::string>* folders;
  const std::vector<size_t>* pending;  // the indices of the folders still to grade
  const CaseSet* set;
  unsigned seconds;
};

// The unit sent on a pipe: 8 bytes of index, 8 of length, then the result. A result of 5 bytes
// makes a record of 21. GradeAll depends on this 16-byte header to find where one record ends and
// the next begins.
std::string Record(uint64_t index, const std::string& result) {
  std::string record;
  PutLength(record, index);
  PutLength(record, result.size());
  return record + result;
}

// A grader process: takes the next student from the shared counter until none is left, and
// sends each result (its index, its length, its bytes) down its pipe. A student who takes
// longer than the time limit gets that as the result, and the process ends there.
void Grader(void* context, int out) {
  const GraderJob& job = *static_cast<const GraderJob*>(context);
  for (;;) {
    const uint64_t taken = platform::TakeNextNumber(*job.next);
    // The counter goes on past the end: each grader that finds no work left takes one more number
    // and stops on it.
    if (taken >= job.pending->size()) break;
    // The number taken is a position in pending, not a folder index. In a later round with pending
    // {4, 7}, number 1 means folder 7, and the record must carry 7.
    const size_t index = (*job.pending)[taken];
    // The late result is encoded before grading starts, because once the limit strikes this code
    // no longer has control to build it.
    StudentResult late;
    late.status = tools::StudentStatus::TimedOut;
    late.detail = std::to_string(job.seconds) + std::string(kSeconds);
    platform::ArmWorkerDeadline(out, job.seconds, Record(index, tools::Encode(late)));
    const std::string result = tools::Encode(tools::GradeStudent((*job.folders)[index], *job.set));
    // The deadline is lifted before the real result is sent. Otherwise it could strike during the
    // send and put a second record in the middle of the first.
    platform::ArmWorkerDeadline(out, 0, {});
    // A failed send means that no result can reach the parent any more, so grading further
    // students would be wasted.
    if (!platform::SendToParent(out, Record(index, result))) break;
  }
}

// One line on the terminal, rewritten in place.
class ProgressBar {
 public:
  // Nothing is drawn unless the error output is a terminal, so a redirected log gets no carriage
  // returns.
  explicit ProgressBar(size_t total) : total_(total), shown_(platform::ErrorOutputIsTerminal()) {}
  void Update(size_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // Redrawing is held to once per 50 ms, except when done reaches the total, so that the full
    // bar is shown even if it comes right after another update.
    if (done < total_ && now - last_ < std::chrono::milliseconds(50)) return;
    last_ = now;
    constexpr size_t kWidth = 30;
    // Integer division rounds down: 10 of 40 fills 7 of the 30 places, and the bar is full only at
    // the end. A total of 0 counts as full and avoids dividing by zero.
    const size_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
    // Appended piece by piece: GCC 12 at -O3 takes a chain of + on strings for overlapping copies.
    std::string line = "\r";
    line.append(kProgress).append("[").append(filled, '#').append(kWidth - filled, ' ').append("] ");
    line.append(std::to_string(done)).append("/").append(std::to_string(total_));
    // Kept for Clear, which writes that many blanks. It counts the carriage return as well, so it
    // covers the visible text with one column over. Since done does not go down, a new line is
    // never shorter than the one it overwrites.
    width_ = line.size();
    Print(stderr, line);
    fflush(stderr);
  }
  void Clear() {
    if (!shown_ || width_ == 0) return;
    Print(stderr, "\r" + std::string(width_, ' ') + "\r");
    fflush(stderr);
  }

 private:
  size_t total_;
  bool shown_;
  size_t width_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// Students in rounds of grader processes: a process that ended at a student's time limit
// leaves the students it had not taken to the next round.
std::vector<StudentResult> GradeAll(const std::vector<std::string>& folders, const CaseSet& set, int jobs,
                                    unsigned seconds) {
  // Results are placed by folder index, so they come out in the order of folders however the
  // graders finish. received tells a real result from a default-constructed one.
  std::vector<StudentResult> results(folders.size());
  std::vector<bool> received(folders.size(), false);
  if (folders.empty()) return results;
  ProgressBar bar(folders.size());
  size_t done = 0;
  bar.Update(0);
  std::vector<size_t> pending(folders.size());
  for (size_t i = 0; i < pending.size(); ++i) pending[i] = i;
  while (!pending.empty()) {
    const size_t before = done;
    // There is no use for more processes than students left. jobs is at least 1, by the option's
    // range or by Grade's clamp, so a round has at least one.
    const size_t graders = std::min<size_t>(static_cast<size_t>(jobs), pending.size());
    platform::SharedCounter next;
    std::vector<platform::Worker> workers;
    // Both streams are emptied before the processes start, since text still buffered would be
    // copied into each child and could be printed again there.
    fflush(stdout);
    fflush(stderr);
    // If the counter cannot be mapped, no worker starts, nobody is graded in this round, and the
    // test on done below ends the loop.
    if (platform::MapSharedCounter(next)) {
      GraderJob job{&next, &folders, &pending, &set, seconds};
      platform::StartWorkers(graders, Grader, &job, workers);
    }
    while (platform::ReceiveFromWorkers(workers)) {
      for (platform::Worker& w : workers) {
        // A pipe delivers bytes in arbitrary pieces, so one read may hold half a record or
        // several. Whole records are taken from the front and an incomplete one waits for more
        // bytes.
        while (w.received.size() >= 16) {
          const uint64_t index = GetLength(w.received.data());
          const uint64_t length = GetLength(w.received.data() + 8);
          // Written as a subtraction, which cannot wrap because the size is at least 16 here,
          // whereas 16 + length could for a huge length.
          if (w.received.size() - 16 < length) break;
          StudentResult r;
          // A record counts only if its index is in range, the student has no result yet and it
          // decodes. Otherwise it is dropped, its bytes are still removed, and a student without a
          // result stays for the next round.
          if (index < results.size() && !received[index] &&
              tools::Decode(std::string_view(w.received).substr(16, length), r)) {
            results[index] = std::move(r);
            received[index] = true;
            ++done;
          }
          w.received.erase(0, 16 + length);
        }
      }
      bar.Update(done);
    }
    platform::WaitForWorkers(workers);
    platform::UnmapSharedCounter(next);
    // With five students and two graders that both reach the limit on their first student, two
    // results arrive and the other three form the next round. A student whose grader died without
    // sending anything is tried again too.
    std::vector<size_t> left;
    for (const size_t i : pending) {
      if (!received[i]) left.push_back(i);
    }
    pending = std::move(left);
    // Going on requires at least one new result per round, so there can be no more rounds than
    // students.
    if (done == before) break;  // no process could grade anyone: the rest is lost
  }
  bar.Clear();
  for (size_t i = 0; i < results.size(); ++i) {
    if (!received[i]) {
      results[i].status = tools::StudentStatus::Failed;
      results[i].detail = std::string(kLostGrader);
    }
  }
  return results;
}

// A folder as one name: "a", "a/", "./a" and "a//" are the same folder.
std::string NormalFolder(std::string_view name) {
  // The leading slash is remembered apart because splitting loses it: "/x//y/." becomes "/x/y",
  // and "/" alone stays "/".
  const bool absolute = !name.empty() && name[0] == '/';
  std::vector<std::string_view> parts;
  size_t at = 0;
  // The bound includes name.size(), where the last part is empty and is skipped; at then moves
  // past the end and the loop stops. A ".." is kept as it stands, as the work is on the text and
  // not on the disk.
  while (at <= name.size()) {
    size_t end = name.find('/', at);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(part);
    at = end + 1;
  }
  std::string normal = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) normal.append(i ? "/" : "").append(parts[i]);
  if (normal.empty()) normal = ".";
  return normal;
}

// The model answer passes every case, or the cases file is wrong: nothing is graded.
bool CheckReference(const std::string& casesPath, const std::string& folder, const CaseSet& set,
                    std::string& problem) {
  // Graded in this process, before any grader process starts.
  const StudentResult r = tools::GradeStudent(folder, set);
  const std::string lead = std::string(kModelAnswer) + tools::Echoed(folder);
  if (r.status != tools::StudentStatus::Assembled) {
    const std::string row = tools::TableRow(folder, set, r);
    // Cuts the reason out of the table row, between the first ": " and " | ". In "x: abc | 0"
    // these are at 1 and 6, so 3 characters from position 3 give "abc".
    problem = lead + ": " + row.substr(row.find(": ") + 2, row.find(" | ") - row.find(": ") - 2);
    return false;
  }
  for (size_t k = 0; k < set.cases.size() && k < r.cases.size(); ++k) {
    if (r.cases[k].verdict == tools::Verdict::Ok) continue;
    // The case is unhidden in a copy, so that the message can show what failed while the set used
    // for grading keeps it hidden.
    CaseSet shown = set;
    shown.cases[k].hidden = false;
    const std::string line = grading::StudentLines(shown, r.cases)[k];
    // Names the cases file and the line of the case, and reports the first failure alone. The
    // line's own "caso " is cut because kModelFails already ends with that word.
    problem = tools::Echoed(casesPath) + ":" + std::to_string(set.cases[k].line) + ": " + lead + std::string(kModelFails) +
              tools::Echoed(line.substr(std::string_view("caso ").size()));
    return false;
  }
  return true;
}

// The name of a student's results folder: the participant's number of a Moodle download,
// else the folder's own name.
std::string ResultsFolderName(const std::string& folder) {
  // An identifier "Participant 1234" gives "1234". Otherwise the last part of the path is used,
  // which relies on NormalFolder having removed a trailing slash.
  const tools::Participant p = tools::ParticipantOf(folder);
  constexpr std::string_view kLead = "Participant ";
  if (p.identifier.rfind(kLead, 0) == 0) return p.identifier.substr(kLead.size());
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

bool WriteGradescope(const std::string& dir, const std::vector<std::string>& folders, const CaseSet& set,
                     const std::vector<StudentResult>& results, std::string& problem) {
  // All names are checked before a folder is made, so a clash leaves nothing on disk. "a/ana" and
  // "b/ana" both give "ana" and would overwrite each other's results; "." and ".." would lead out
  // of the student's own folder.
  std::map<std::string, std::string> names;
  for (const std::string& f : folders) {
    const auto [at, fresh] = names.emplace(ResultsFolderName(f), f);
    if (!fresh || at->first == "." || at->first == "..") {
      problem = tools::Echoed(f) + std::string(kSameResultsFolder);
      return false;
    }
  }
  if (const int error = platform::MakeFolder(dir); error != 0) {
    problem = tools::Echoed(dir) + ": " + std::string(program::FatalIoMessage(platform::IoResultFromErrno(error)));
    return false;
  }
  for (size_t i = 0; i < folders.size(); ++i) {
    const std::string student = dir + "/" + ResultsFolderName(folders[i]);
    if (const int error = platform::MakeFolder(student); error != 0) {
      problem = tools::Echoed(student) + ": " + std::string(program::FatalIoMessage(platform::IoResultFromErrno(error)));
      return false;
    }
    if (!WriteReport(student + "/results.json", {tools::GradescopeResults(set, results[i])}, problem)) return false;
  }
  return true;
}

int Grade(const Options& o) {
  if (o.names.empty()) return Usage(kNoCases);
  if (o.names.size() < 2) return Usage(kNoFolders);
  const std::string& casesPath = o.names[0];
  std::vector<std::string> folders;
  for (size_t i = 1; i < o.names.size(); ++i) {
    if (o.names[i].empty()) return Usage(kEmptyFolder);
    folders.push_back(NormalFolder(o.names[i]));
  }
  // Sorting puts equal names side by side, which std::unique needs, and makes the order
  // independent of the command line. Shards run separately with the same folders therefore cut the
  // same list.
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  std::string part;
  if (o.shard) {
    const auto [k, parts] = *o.shard;
    const size_t n = folders.size();
    // Neighbouring shards share a boundary, so no folder is lost or taken twice: 10 folders in 3
    // parts give 0-3, 3-6 and 6-10, each end excluded. With more parts than folders some shards
    // are empty, but they still write a header and a summary, which Merge needs.
    folders = std::vector<std::string>(folders.begin() + static_cast<std::ptrdiff_t>(n * (k - 1) / parts),
                                       folders.begin() + static_cast<std::ptrdiff_t>(n * k / parts));
    part = std::to_string(k) + "/" + std::to_string(parts);
  }

  std::string text;
  std::string problem;
  if (!ReadTextFile(casesPath, kLargestCasesFile, text, problem)) return Failure(problem);
  CaseSet set;
  const std::vector<tools::CasesProblem> problems = tools::ReadCases(text, set);
  if (!problems.empty()) {
    for (const tools::CasesProblem& p : problems) {
      Print(stderr, tools::Echoed(casesPath) + (p.line ? ":" + std::to_string(p.line) : std::string()) + ": " +
                        p.message + "\n");
    }
    return kUnreadable;
  }
  if (o.reference && !CheckReference(casesPath, NormalFolder(*o.reference), set, problem)) return Failure(problem);

  const long cores = platform::ProcessorsOnline();
  // The clamp also turns a processor count of zero or less into 1.
  const int jobs = o.jobs ? *o.jobs : static_cast<int>(std::clamp<long>(cores, 1, kLargestJobs));
  const std::vector<StudentResult> results = GradeAll(folders, set, jobs, o.seconds.value_or(kDefaultSeconds));

  int exitCode = kGraded;
  std::string table;
  std::vector<std::string> csv = {tools::CsvHeader(set)};
  std::vector<std::string> moodle = {tools::MoodleHeader()};
  for (size_t i = 0; i < folders.size(); ++i) {
    table += tools::TableRow(folders[i], set, results[i]);
    csv.push_back(tools::CsvRow(folders[i], set, results[i]));
    moodle.push_back(tools::MoodleRow(folders[i], set, results[i]));
    // An unreadable student changes the exit code but keeps a row in each report.
    if (tools::UnreadableRow(results[i])) exitCode = kUnreadable;
  }
  table += tools::TableSummary(set, results);
  // The summary goes last and carries the "K/N" of the shard, from which Merge checks that the
  // split is complete.
  csv.push_back(tools::CsvSummary(set, results, part));
  Print(stdout, table);
  if (o.csv && !WriteReport(*o.csv, csv, problem)) exitCode = Failure(problem);
  if (o.json && !WriteReport(*o.json, {tools::JsonReport(set, folders, results)}, problem)) exitCode = Failure(problem);
  if (o.moodle && !WriteReport(*o.moodle, moodle, problem)) exitCode = Failure(problem);
  if (o.gradescope && !WriteGradescope(*o.gradescope, folders, set, results, problem)) exitCode = Failure(problem);
  // Flushing here brings out errors that buffering had held back. errno can be 0 when the error
  // flag was set by an earlier write, and EIO then stands in.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    return Failure(program::FatalIoMessage(platform::IoResultFromErrno(errno != 0 ? errno : EIO)));
  }
  return exitCode;
}

// The hundredths of a mark as the reports write it ("7.50").
uint64_t HundredthsOf(std::string_view text) {
  // Takes just the form with two decimals: "7.50" has its dot at 1 and 4 characters, giving 750.
  // Any other text, an empty one or "7.5", counts as 0.
  const size_t dot = text.find('.');
  if (dot == std::string_view::npos || text.size() != dot + 3) return 0;
  return tools::ParseDecimal(text.substr(0, dot), UINT32_MAX).value_or(0) * 100 +
         tools::ParseDecimal(text.substr(dot + 1), 99).value_or(0);
}

// Shard reports joined: the same header in each, every folder once, every shard of the same
// split there, rows in folder order, and the class summary counted again over all of them.
int Merge(const Options& o) {
  if (o.json || o.moodle || o.gradescope || o.reference || o.seconds) return Usage(kMergeOnlyCsv);
  if (o.names.empty()) return Usage(kNoReports);
  std::vector<std::string> header;
  std::string firstReport;
  // The map's key order puts the merged rows in folder order, whatever the order of the reports,
  // and the report's name is kept for the message about a duplicate.
  std::map<std::string, std::pair<std::vector<std::string>, std::string>> rows;  // folder: row, report
  std::map<std::string, std::string> parts;  // "K/N" or "": report
  for (const std::string& report : o.names) {
    std::string text;
    std::string problem;
    if (!ReadTextFile(report, kLargestTextFile, text, problem)) return Failure(problem);
    // The byte order mark is removed first, or the first column would not compare equal to
    // "carpeta".
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.erase(0, 3);
    std::vector<std::vector<std::string>> records;
    // Seven columns are the fixed ones, three before the cases and four after; each case adds two.
    // The later subtraction of 7 depends on this check.
    if (!tools::ParseCsv(text, records) || records.empty() || records[0].size() < 7 ||
        records[0][0] != "carpeta" || records[0].back() != "nota") {
      return Failure(tools::Echoed(report) + std::string(kNotCsv));
    }
    if (header.empty()) {
      header = records[0];
      firstReport = report;
    } else if (records[0] != header) {
      return Failure(tools::Echoed(report) + std::string(kOtherCases) + tools::Echoed(firstReport));
    }
    bool summarized = false;
    for (size_t r = 1; r < records.size(); ++r) {
      if (records[r].size() == 1 && records[r][0].empty()) continue;  // an empty line
      if (records[r].size() != header.size()) return Failure(tools::Echoed(report) + std::string(kNotCsv));
      if (records[r][0].empty()) {  // the summary: no folder has an empty name
        const std::string_view status = records[r][1];
        if (summarized || status.rfind("resumen", 0) != 0) return Failure(tools::Echoed(report) + std::string(kNotCsv));
        summarized = true;
        // "resumen" is 7 characters and one more separates the part: "resumen 2/3" gives "2/3",
        // and "resumen" alone gives an empty part, a whole report.
        const std::string part(status.size() > 8 ? status.substr(8) : std::string_view{});
        // Catches the same shard given twice, or two whole reports, even when they have no folder
        // in common.
        const auto [at, fresh] = parts.emplace(part, report);
        if (!fresh) {
          return Failure(tools::Echoed(report) + std::string(kFolderTwice) + tools::Echoed(at->second));
        }
        continue;
      }
      // The key is the folder's name as CsvFieldText gives it, while the row keeps the field as it
      // was read, to be written out again.
      const std::string folder = tools::CsvFieldText(records[r][0]);
      const auto [at, fresh] = rows.emplace(folder, std::make_pair(records[r], report));
      if (!fresh) {
        return Failure(tools::Echoed(report) + ": " + tools::Echoed(folder) + std::string(kFolderTwice) +
                       tools::Echoed(at->second.second));
      }
    }
    // Grade writes the summary last, so a report cut short lacks it and is refused here.
    if (!summarized) return Failure(tools::Echoed(report) + std::string(kNoSummary));
  }
  // Every shard of one split: 1/N to N/N, or one whole report.
  size_t split = 0;
  bool mixed = false;
  for (const auto& [part, report] : parts) {
    if (part.empty()) {
      // A whole report is accepted only by itself, not beside a shard or another report.
      mixed |= parts.size() > 1;
      continue;
    }
    const size_t slash = part.find('/');
    const uint64_t n = slash == std::string::npos ? 0 : tools::ParseDecimal(part.substr(slash + 1), 1u << 20).value_or(0);
    // "1/3" with "2/4" is refused because 3 and 4 differ, and so is a part whose count does not
    // parse.
    mixed |= n == 0 || (split != 0 && split != n);
    split = n;
  }
  if (mixed) return Failure(tools::Echoed(o.names[0]) + std::string(kOtherCases) + tools::Echoed(firstReport));
  // Parts are looked up by their text, so "1/3" and "3/3" alone report 2/3 as missing. After one
  // whole report split is 0 and the loop does not run.
  for (size_t k = 1; k <= split; ++k) {
    const std::string part = std::to_string(k) + "/" + std::to_string(split);
    if (!parts.count(part)) return Failure(tools::Echoed(firstReport) + std::string(kMissingPart) + part);
  }
  auto line = [](const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) out.append(i ? "," : "").append(tools::CsvQuoted(fields[i]));
    return out;
  };
  std::vector<std::string> lines = {line(header)};
  const size_t caseCount = (header.size() - 7) / 2;
  std::vector<size_t> passed(caseCount, 0);
  uint64_t sum = 0;
  for (const auto& [folder, row] : rows) {
    lines.push_back(line(row.first));
    // The verdict of case k is in column 3 + 2k: 3 for the first case, 5 for the second. 11
    // columns mean (11 - 7) / 2 = 2 cases.
    for (size_t k = 0; k < caseCount; ++k) passed[k] += row.first[3 + 2 * k] == "OK" ? 1 : 0;
    sum += HundredthsOf(row.first.back());
  }
  std::vector<std::string> summary = {"", "resumen", std::to_string(rows.size())};
  for (size_t k = 0; k < caseCount; ++k) {
    summary.push_back(std::to_string(passed[k]));
    summary.emplace_back();
  }
  // The mean in hundredths, with halves rounded up in whole numbers: 7.50 and 7.51 sum to 1501,
  // and (3002 + 2) / 4 = 751, or 7.51. No rows give 0 instead of a division by zero.
  const uint64_t mean = rows.empty() ? 0 : (2 * sum + rows.size()) / (2 * rows.size());
  // These four fields close the summary after the two per case, so it has as many columns as the
  // header.
  summary.insert(summary.end(), {"", std::to_string(caseCount), "", tools::HundredthsText(mean)});
  lines.push_back(line(summary));
  std::string problem;
  if (!WriteReport(o.csv.value_or("-"), lines, problem)) return Failure(problem);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    return Failure(program::FatalIoMessage(platform::IoResultFromErrno(errno != 0 ? errno : EIO)));
  }
  return kGraded;
}

}  // namespace

int main(int argc, char** argv) {
  tools::StartTool(kToolPrefix);
  Options options;
  std::string problem;
  switch (ParseArguments(argc, argv, options, problem)) {
    case Parsed::Help:
      Print(stdout, kUsageLine);
      Print(stdout, kHelpText);
      return kGraded;
    case Parsed::Usage: return Usage(problem);
    case Parsed::Run: break;
  }
  if (options.merge) {
    // Merge refuses the remaining options that do not apply to it; these two are tested here,
    // before it is called.
    if (options.jobs || options.shard) return Usage(kMergeOnlyCsv);
    return Merge(options);
  }
  return Grade(options);
}
