// Speed of tarkino-grade as a teacher runs it: a generated class of 1,000 submissions of five
// kinds (right, wrong, an endless loop, past the step limit, not assembling) graded on five cases, on all cores
// and on one; and one student's endless loop against one right answer under a limit of a
// thousand million steps, which the loop's verdict must make irrelevant; and a class of 2,000
// students of six cases graded on all cores from a folder on disk and from one on tmpfs
// (/dev/shm): with the programs assembled in memory the disk costs little beyond reading.
#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

constexpr const char* kCases =
    "programa MULT\n"
    "pasos 100000\n"
    "caso \"3 por 4\"  X=3 Y=4       espera P=12\n"
    "caso \"por cero\" X=7 Y=0       espera P=0 A=0\n"
    "caso \"grande\"   X=4095 Y=2    espera P=4094\n"
    "caso \"cien\"     X=100 Y=40    espera P=4000\n"
    "caso \"largo\"    X=1 Y=4095    espera P=4095 CP=0\n";

// A class folder made once per benchmark process, removed at its end.
struct Class {
  fs::path root;
  Class() {
    std::string tmpl = (fs::temp_directory_path() / "tarkino-grade-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    const fs::path examples = fs::path(TARKINO_SOURCE_ROOT) / "examples";
    const std::string mult = Read(examples / "MULT.TRK");
    const std::string kinds[] = {
        mult,
        Replaced(mult, "ADD  /X", "ADD  /Y"),
        Replaced(mult, "BZ   /FIN", "BZ   /BUCLE"),
        // Right, after two nested count-downs of 4096: far beyond the step limit.
        Replaced(mult, "FIN     LD   /P         ; el producto queda en A\r\n        HALT\r\n",
                 "FIN     LD   /K\r\n        DEC\r\n        ST   /K\r\n        BZ   /J\r\n        BR   /FIN\r\n"
                 "J       LD   /L\r\n        DEC\r\n        ST   /L\r\n        BZ   /H\r\n        BR   /FIN\r\n"
                 "H       LD   /P\r\n        HALT\r\nK       DATA 0\r\nL       DATA 0\r\n"),
        Read(examples / "ERRORES.TRK"),
    };
    Write(root / "MULT.CAS", kCases);
    for (int i = 0; i < 1000; ++i) {
      const fs::path folder = root / "clase" / ("alumno" + std::to_string(1000 + i));
      fs::create_directories(folder);
      Write(folder / "MULT.TRK", kinds[i % 5]);
    }
    fs::create_directories(root / "uno" / "bucle");
    Write(root / "uno" / "bucle" / "MULT.TRK", kinds[2]);
    fs::create_directories(root / "uno" / "bien");
    Write(root / "uno" / "bien" / "MULT.TRK", kinds[0]);
    Write(root / "LIMITE.CAS", "programa MULT\npasos 1000000000\ncaso \"3 por 4\" X=3 Y=4 espera P=12\n");
  }
  ~Class() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

constexpr const char* kSixCases =
    "programa MULT\n"
    "pasos 100000\n"
    "caso \"3 por 4\"  X=3 Y=4       espera P=12\n"
    "caso \"por cero\" X=7 Y=0       espera P=0 A=0\n"
    "caso \"grande\"   X=4095 Y=2    espera P=4094\n"
    "caso \"cien\"     X=100 Y=40    espera P=4000\n"
    "caso \"largo\"    X=1 Y=4095    espera P=4095 CP=0\n"
    "caso \"uno\"      X=1 Y=1       espera P=1 peso 2\n";

// 2,000 students of the five kinds under `base` (a folder on disk, or on tmpfs).
struct BigClass {
  fs::path root;
  explicit BigClass(const fs::path& base) {
    std::string tmpl = (base / "tarkino-grade-bench-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    const Class& small = TheClassOnce();
    Write(root / "MULT.CAS", kSixCases);
    for (int i = 0; i < 2000; ++i) {
      const fs::path folder = root / "clase" / ("alumno" + std::to_string(10000 + i));
      fs::create_directories(folder);
      fs::copy_file(small.root / "clase" / ("alumno" + std::to_string(1000 + i % 1000)) / "MULT.TRK", folder / "MULT.TRK");
    }
  }
  ~BigClass() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static const Class& TheClassOnce();
};

Class& TheClass() {
  static Class c;
  return c;
}

void Grade(benchmark::State& state, const std::string& arguments) {
  const std::string command =
      "cd '" + TheClass().root.string() + "' && '" TARKINO_GRADE_TOOL "' " + arguments + " >/dev/null";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("tarkino-grade failed");
  }
}

void BM_GradeClassAllCores(benchmark::State& state) {
  Grade(state, "MULT.CAS clase/*");
  state.counters["students/s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GradeClassAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_GradeClassOneGrader(benchmark::State& state) {
  Grade(state, "-j 1 MULT.CAS clase/*");
  state.counters["students/s"] = benchmark::Counter(1000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GradeClassOneGrader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const Class& BigClass::TheClassOnce() { return TheClass(); }

void GradeBig(benchmark::State& state, const fs::path& base) {
  if (!fs::is_directory(base)) {
    state.SkipWithError("no such folder for the class");
    return;
  }
  const BigClass big(base);
  const std::string command = "cd '" + big.root.string() + "' && '" TARKINO_GRADE_TOOL "' MULT.CAS clase/* >/dev/null";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("tarkino-grade failed");
  }
  state.counters["students/s"] = benchmark::Counter(2000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// On disk: the folder the benchmark runs in (TARKINO_BENCH_DISK to choose another); the page
// cache is warm after the first run, as it is for a teacher who grades twice.
void BM_Grade2000StudentsOnDisk(benchmark::State& state) {
  const char* disk = std::getenv("TARKINO_BENCH_DISK");
  GradeBig(state, disk != nullptr ? fs::path(disk) : fs::current_path());
}
BENCHMARK(BM_Grade2000StudentsOnDisk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Grade2000StudentsOnTmpfs(benchmark::State& state) { GradeBig(state, "/dev/shm"); }
BENCHMARK(BM_Grade2000StudentsOnTmpfs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_OneEndlessLoopUnderAHugeLimit(benchmark::State& state) { Grade(state, "LIMITE.CAS uno/bucle"); }
BENCHMARK(BM_OneEndlessLoopUnderAHugeLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_OneRightAnswerUnderAHugeLimit(benchmark::State& state) { Grade(state, "LIMITE.CAS uno/bien"); }
BENCHMARK(BM_OneRightAnswerUnderAHugeLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
