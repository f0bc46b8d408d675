// Real faults of the file system under the real program (run as root; the mounts in a private
// mount namespace so that nothing leaks out): a full small tmpfs, an immutable source file,
// a read-only bind mount, and the program run as an unprivileged user. In each, F2, F3 and
// the save on leaving show the error box and editing goes on; the source stays byte for
// byte as it was and no other file appears. In a read-only folder, the older image of a
// changed text is simulated after its notice, and a hang-up's rescue goes to the state folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/platform/test_dir.h"

namespace {

namespace fs = std::filesystem;

const char* const kOldText = "; viejo\r\n        HALT\r\n        END\r\n";
// The editor's box for a save that failed: its cause, and that the editing goes on.
const char* const kDiskFull = "│ *** ERROR *** : Disco lleno. ";
const char* const kDenied = "│ *** ERROR *** : Acceso a fichero denegado. ";

enum class Fault { FullFileSystem, ImmutableFile, ReadOnlyMount, UnprivilegedUser };

struct Case {
  const char* name;
  Fault fault;
  const char* box;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    {"full_tmpfs", Fault::FullFileSystem, kDiskFull},
    {"immutable_file", Fault::ImmutableFile, kDenied},
    {"read_only_bind_mount", Fault::ReadOnlyMount, kDenied},
    {"unprivileged_user", Fault::UnprivilegedUser, kDenied},
};

bool SetImmutable(const fs::path& file, bool on) {
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

class RealFault : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (mounts, file attributes, another user); CI runs as root";
    chmod(dir.path.c_str(), 0755);
    work = dir.path / "programa";
    fs::create_directory(work);
    chmod(work.c_str(), 0755);
  }
  void TearDown() override {
    if (immutable) SetImmutable(work / "P.TRK", false);
    if (mounted) umount2(work.c_str(), MNT_DETACH);
  }

  // Makes the fault; false (with the reason) when this system cannot.
  bool Arrange(Fault fault, std::string& why) {
    if ((fault == Fault::FullFileSystem || fault == Fault::ReadOnlyMount) && !PrivateMounts(why)) return false;
    if (fault == Fault::UnprivilegedUser && !CanRunAsNobody(why)) return false;
    if (fault == Fault::FullFileSystem) {
      if (mount("tarkino-test", work.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
        why = std::string("tmpfs: ") + std::strerror(errno);
        return false;
      }
      mounted = true;
    }
    testing_support::WriteBytes(work / "P.TRK", kOldText);
    if (fault == Fault::FullFileSystem) {
      // Fill every block that is left.
      const int fd = open((work / "relleno").c_str(), O_WRONLY | O_CREAT, 0644);
      const std::vector<char> block(4096, 'x');
      while (write(fd, block.data(), block.size()) > 0) {
      }
      while (write(fd, block.data(), 1) > 0) {
      }
      close(fd);
    }
    if (fault == Fault::ImmutableFile) {
      if (!SetImmutable(work / "P.TRK", true)) {
        why = std::string("immutable attribute: ") + std::strerror(errno);
        return false;
      }
      immutable = true;
    }
    if (fault == Fault::ReadOnlyMount) {
      if (mount(work.c_str(), work.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          mount(nullptr, work.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        why = std::string("read-only bind mount: ") + std::strerror(errno);
        return false;
      }
      mounted = true;
    }
    return true;
  }

  // A mount namespace of this test's own whose mounts never reach the rest of the machine;
  // without both (no namespaces for this root, or "/" not a mount point, as in a chroot or
  // some containers) a mount here could outlive the test.
  static bool PrivateMounts(std::string& why) {
    if (unshare(CLONE_NEWNS) != 0) {
      why = std::string("no mount namespace of its own (unshare: ") + std::strerror(errno) + ")";
      return false;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = std::string("its mounts cannot be kept private (making / private: ") + std::strerror(errno) +
            (errno == EINVAL ? "; / is not a mount point here, as in a chroot)" : ")");
      return false;
    }
    return true;
  }

  // setpriv is there and this root may become user 65534.
  static bool CanRunAsNobody(std::string& why) {
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
      why = "setpriv is not installed (Debian package util-linux)";
      return false;
    }
    const pid_t child = fork();
    if (child == 0) {
      const bool switched = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                            setresuid(65534, 65534, 65534) == 0;
      _exit(switched ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      why = "this root cannot become user 65534 (no such user in its user namespace, or no right to switch)";
      return false;
    }
    return true;
  }

  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  bool Row(int row, const std::string& text) { return e2e::WaitForText(s, row, text); }

  // The box, a key, and the editor again with the typing where it was.
  void ExpectBoxAndEditingGoesOn(const char* box) {
    ASSERT_TRUE(Row(13, box)) << e2e::ScreenText(s);
    ASSERT_TRUE(Row(14, "│ No se ha salvado el archivo. El texto sigue en el editor. │")) << e2e::ScreenText(s);
    e2e::SendText(s, "k");
    ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::RowText(s, 13).find("*** ERROR") == std::string::npos; }))
        << e2e::ScreenText(s);
    ASSERT_TRUE(Row(2, "│; nuevo; viejo")) << e2e::ScreenText(s);
  }

  testing_support::ScratchDir dir;
  fs::path work;
  bool mounted = false, immutable = false;
  e2e::Session s;
};

TEST_P(RealFault, SaveAndAssembleShowTheBoxAndTheSourceStaysAsItWas) {
  const Case& c = GetParam();
  std::string why;
  if (!Arrange(c.fault, why)) GTEST_SKIP() << "this system cannot make the fault: " << why;
  const std::vector<std::string> filesBefore = Files();

  e2e::StartOptions o;
  o.workDir = work.string();
  if (c.fault == Fault::UnprivilegedUser) {
    const fs::path wrapper = dir.path / "as-nobody.sh";
    testing_support::WriteBytes(wrapper, std::string("#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 "
                                                     "--clear-groups \"") +
                                             TARKINO_PROGRAM_UNDER_TEST + "\"\n");
    chmod(wrapper.c_str(), 0755);
    o.program = wrapper.string();
  }
  const e2e::Walked w = e2e::OpenEditor(s, e2e::UnassembledProgram("P", o));
  ASSERT_TRUE(w) << w.failure;
  ASSERT_TRUE(Row(2, "│; viejo")) << e2e::ScreenText(s);
  e2e::SendText(s, "; nuevo");
  ASSERT_TRUE(Row(2, "│; nuevo; viejo")) << e2e::ScreenText(s);

  e2e::SendKey(s, e2e::Key::F2);
  ExpectBoxAndEditingGoesOn(c.box);
  e2e::SendKey(s, e2e::Key::F3);
  ExpectBoxAndEditingGoesOn(c.box);
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  e2e::SendText(s, "s");
  ExpectBoxAndEditingGoesOn(c.box);
  e2e::SendKey(s, e2e::Key::Esc);
  ASSERT_TRUE(Row(14, "¿ Salvar el archivo. ? (s/n)")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(Row(13, "¿ Desea cargar otro programa (s/n)?")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ExitCode(s), 0);

  EXPECT_EQ(testing_support::ReadBytes(work / "P.TRK"), kOldText) << "the source changed";
  // The no kept the changes as a rescue wherever the folder could take one.
  std::vector<std::string> files = Files();
  if (fs::exists(work / "P.SAV")) {
    EXPECT_EQ(testing_support::ReadBytes(work / "P.SAV").rfind("; nuevo; viejo\r\n", 0), 0u);
    files.erase(std::find(files.begin(), files.end(), "P.SAV"));
  }
  // A state folder the copy tried, empty where the disk took nothing.
  if (const auto state = std::find(files.begin(), files.end(), ".tarkino-state"); state != files.end()) {
    bool onlyFolders = true, copy = false;
    for (const auto& e : fs::recursive_directory_iterator(work / ".tarkino-state")) {
      if (e.is_regular_file() && e.path().filename() == "P.SAV") copy = true;
      else if (!e.is_directory()) onlyFolders = false;
    }
    EXPECT_TRUE(onlyFolders || copy) << "the state folder holds the copy or nothing";
    files.erase(state);
  }
  EXPECT_EQ(files, filesBefore) << "a file appeared or went";
}

INSTANTIATE_TEST_SUITE_P(Faults, RealFault, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder that cannot be written, for real: the older image of a changed text is all there
// is, so it is simulated after its notice; and a hang-up's rescue goes to the state folder,
// which the next start names.
class ReadOnlyFolder : public RealFault {
 protected:
  bool MountReadOnly(std::string& why) {
    if (!PrivateMounts(why)) return false;
    if (mount(work.c_str(), work.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, work.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      why = std::string("read-only bind mount: ") + std::strerror(errno);
      return false;
    }
    mounted = true;
    return true;
  }
  void StartHere(e2e::Session& session, const std::string& stateHome) {
    e2e::StartOptions o;
    o.workDir = work.string();
    o.extraEnv = {"XDG_STATE_HOME=" + stateHome};
    ASSERT_TRUE(e2e::Start(session, o));
    ASSERT_TRUE(e2e::WaitForText(session, 11, "BIENVENIDO")) << e2e::ScreenText(session);
    e2e::SendKey(session, e2e::Key::Enter);
  }
  e2e::Session again;  // the next start
};

TEST_F(ReadOnlyFolder, AnImageOlderThanItsTextIsSimulatedWithANotice) {
  testing_support::WriteBytes(work / "P.LNK", std::string("\1\0\0\0\0\2\0\0\0\1\3\0\1\0\0", 15));
  // The image of an earlier text, CLR where the text now has HALT.
  testing_support::WriteBytes(work / "P.OBJ", std::string("\0\x0a", 2) + std::string(1022, '\0'));
  for (const char* name : {"P.LNK", "P.OBJ"}) {
    const timespec earlier[2] = {{1000, 0}, {1000, 0}};
    utimensat(AT_FDCWD, (work / name).c_str(), earlier, 0);
  }
  testing_support::WriteBytes(work / "P.TRK", kOldText);
  std::string why;
  if (!MountReadOnly(why)) GTEST_SKIP() << "this system cannot make the fault: " << why;
  StartHere(s, (dir.path / "state").string());
  ASSERT_TRUE(Row(13, "Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(s);
  e2e::SendText(s, "P");
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitFor(s, [&] {
    const std::string screen = e2e::ScreenText(s);
    return screen.find("Aviso: la imagen objeto P.OBJ es anterior al texto P.TRK.") != std::string::npos &&
           screen.find("La carpeta no permite ensamblar de nuevo: se ejecuta la imagen antigua.") != std::string::npos;
  })) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(Row(25, "Programa : P.TRK")) << e2e::ScreenText(s);
  e2e::SendText(s, "s");
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);
  EXPECT_EQ(e2e::ExitCode(s), 0);
}

TEST_F(ReadOnlyFolder, AHangUpRescuesIntoTheStateFolderAndTheNextStartNamesIt) {
  testing_support::WriteBytes(work / "P.TRK", kOldText);
  std::string why;
  if (!MountReadOnly(why)) GTEST_SKIP() << "this system cannot make the fault: " << why;
  const std::string stateHome = (dir.path / "state").string();
  e2e::StartOptions o;
  o.workDir = work.string();
  o.extraEnv = {"XDG_STATE_HOME=" + stateHome};
  const e2e::Walked w = e2e::OpenEditor(s, e2e::UnassembledProgram("P", o));
  ASSERT_TRUE(w) << w.failure;
  ASSERT_TRUE(Row(2, "│; viejo")) << e2e::ScreenText(s);
  e2e::SendText(s, "; nuevo");
  ASSERT_TRUE(Row(2, "│; nuevo; viejo")) << e2e::ScreenText(s);
  e2e::SendSignal(s, SIGHUP);
  ASSERT_TRUE(e2e::WaitForExit(s));
  EXPECT_EQ(testing_support::ReadBytes(stateHome + "/tarkino/P.SAV"), "; nuevo; viejo\r\n        HALT\r\n        END\r\n");
  EXPECT_EQ(testing_support::ReadBytes(work / "P.TRK"), kOldText);

  StartHere(again, stateHome);
  ASSERT_TRUE(e2e::WaitFor(again, [&] { return e2e::ScreenText(again).find("/tarkino/P.SAV") != std::string::npos; }))
      << e2e::ScreenText(again);
  e2e::SendKey(again, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForText(again, 13, "Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(again);
  e2e::SendKey(again, e2e::Key::Enter);
  ASSERT_TRUE(e2e::WaitForExit(again)) << e2e::ScreenText(again);
}

// After a save that failed for real, O saves under another name and C in the state folder,
// and the box says where the text went; where the folder refuses the other name too, the
// text stays in the editor and C still keeps it.
class FailedSave : public ReadOnlyFolder {
 protected:
  void WaysOut(Fault fault) {
    std::string why;
    if (!Arrange(fault, why)) GTEST_SKIP() << "this system cannot make the fault: " << why;
    const std::string stateHome = (dir.path / (fault == Fault::ImmutableFile ? "state1" : "state2")).string();
    e2e::StartOptions o;
    o.workDir = work.string();
    o.extraEnv = {"XDG_STATE_HOME=" + stateHome};
    const e2e::Walked w = e2e::OpenEditor(s, e2e::UnassembledProgram("P", o));
    ASSERT_TRUE(w) << w.failure;
    e2e::SendText(s, "; nuevo");
    ASSERT_TRUE(Row(2, "│; nuevo; viejo")) << e2e::ScreenText(s);
    const std::string typed = std::string("; nuevo") + kOldText;

    e2e::SendKey(s, e2e::Key::F2);
    ASSERT_TRUE(Row(13, kDenied)) << e2e::ScreenText(s);
    ASSERT_TRUE(Row(15, "O: otro nombre.  C: copia en la carpeta de estado.")) << e2e::ScreenText(s);
    e2e::SendText(s, "o");
    ASSERT_TRUE(Row(13, "Salvar con otro nombre (.TRK) :")) << e2e::ScreenText(s);
    e2e::SendText(s, "COPIA");
    e2e::SendKey(s, e2e::Key::Enter);
    if (fault == Fault::ImmutableFile) {
      ASSERT_TRUE(e2e::WaitFor(s, [&] { return e2e::ScreenText(s).find("Texto guardado en COPIA.TRK.") != std::string::npos; }))
          << e2e::ScreenText(s);
      EXPECT_EQ(testing_support::ReadBytes(work / "COPIA.TRK"), typed);
    } else {
      ASSERT_TRUE(e2e::WaitFor(s, [&] {
        const std::string screen = e2e::ScreenText(s);
        return screen.find("Acceso a fichero denegado.") != std::string::npos &&
               screen.find("El texto sigue en el editor, sin salvar.") != std::string::npos;
      })) << e2e::ScreenText(s);
      EXPECT_FALSE(fs::exists(work / "COPIA.TRK"));
    }
    e2e::SendKey(s, e2e::Key::Home);
    ASSERT_TRUE(Row(2, "│; nuevo; viejo")) << e2e::ScreenText(s);

    e2e::SendKey(s, e2e::Key::F2);
    ASSERT_TRUE(Row(15, "O: otro nombre.  C: copia en la carpeta de estado.")) << e2e::ScreenText(s);
    e2e::SendText(s, "c");
    const std::string copy = stateHome + "/tarkino/P.SAV";
    ASSERT_TRUE(e2e::WaitFor(s, [&] {
      const std::string screen = e2e::ScreenText(s);
      return screen.find("Texto guardado en:") != std::string::npos && screen.find(copy) != std::string::npos;
    })) << e2e::ScreenText(s);
    EXPECT_EQ(testing_support::ReadBytes(copy), typed);
    EXPECT_EQ(testing_support::ReadBytes(work / "P.TRK"), kOldText);
    e2e::SendKey(s, e2e::Key::Home);
    ASSERT_TRUE(Row(2, "│; nuevo; viejo")) << e2e::ScreenText(s);
    e2e::SendSignal(s, SIGTERM);
    ASSERT_TRUE(e2e::WaitForExit(s));
  }
};

TEST_F(FailedSave, WaysOutOfAnImmutableSource) { WaysOut(Fault::ImmutableFile); }
TEST_F(FailedSave, WaysOutOfAReadOnlyFolder) { WaysOut(Fault::ReadOnlyMount); }

}  // namespace

namespace {

// A file system whose clock keeps whole seconds, for real: an ext4 image made with 128-byte
// inodes, loop-mounted over the work folder. A text saved again within the second of its
// assembly has the same time as its image, so only its content can tell whether it was
// assembled.
class WholeSecondFileSystem : public RealFault {
 protected:
  bool MountWholeSeconds(std::string& why) {
    if (std::system("command -v mkfs.ext4 >/dev/null 2>&1") != 0) {
      why = "mkfs.ext4 is not installed (Debian package e2fsprogs)";
      return false;
    }
    if (!PrivateMounts(why)) return false;
    const fs::path image = dir.path / "e.img";
    const std::string make = "truncate -s 32M '" + image.string() + "' && mkfs.ext4 -q -I 128 '" + image.string() +
                             "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      why = "mkfs.ext4 -I 128 failed";
      return false;
    }
    // In this process's own mount namespace, which mount(8) inherits.
    const std::string mountIt = "mount -o loop '" + image.string() + "' '" + work.string() + "' 2>/dev/null";
    if (std::system(mountIt.c_str()) != 0) {
      why = "no loop mount here (no loop devices, or mounts refused)";
      return false;
    }
    mounted = true;
    chmod(work.c_str(), 0755);
    testing_support::WriteBytes(work / "probe", "x");
    struct stat st {};
    if (stat((work / "probe").c_str(), &st) != 0 || st.st_mtim.tv_nsec != 0) {
      why = "this kernel keeps finer times than whole seconds on such an image";
      return false;
    }
    fs::remove(work / "probe");
    return true;
  }

  struct Ran {
    int exitCode = -1;
    std::string output;  // standard output and error together
  };
  Ran RunTool(const char* tool, const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      close(out[0]);
      dup2(out[1], 1);
      dup2(out[1], 2);
      if (chdir(work.c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(tool)};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(tool, argv.data());
      _exit(127);
    }
    close(out[1]);
    Ran r;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
    return r;
  }

  static int64_t Seconds(const fs::path& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : -1;
  }

  // Assembles the text with tarkino-asm and saves `edited` over it within the same second:
  // true once both land in one second (a few tries, each started just after a second turns).
  bool AssembleThenEditInOneSecond(const std::string& text, const std::string& edited) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      testing_support::WriteBytes(work / "SUMA.TRK", text);
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      usleep(static_cast<useconds_t>((1000000000L - now.tv_nsec) / 1000 + 1000));
      const Ran assembled = RunTool(TARKINO_ASM_TOOL, {"SUMA"});
      if (assembled.exitCode != 0) {
        ADD_FAILURE() << assembled.output;
        return false;
      }
      testing_support::WriteBytes(work / "SUMA.TRK", edited);
      const int64_t t = Seconds(work / "SUMA.TRK");
      if (t == Seconds(work / "SUMA.OBJ") && t == Seconds(work / "SUMA.LNK")) return true;
    }
    return false;
  }
};

std::string SumaWith(const std::string& x) {
  return "        LD   /X\r\n        ADD  /Y\r\n        ST   /R\r\n        HALT\r\nX       DATA " + x +
         "\r\nY       DATA 17\r\nR       DATA 0\r\n        END\r\n";
}

}  // namespace

TEST_F(WholeSecondFileSystem, AnEditInTheSecondOfItsAssemblyIsNotTakenForAssembled) {
  std::string why;
  if (!MountWholeSeconds(why)) GTEST_SKIP() << "this system cannot make the file system: " << why;
  ASSERT_TRUE(AssembleThenEditInOneSecond(SumaWith("25"), SumaWith("95")))
      << "the edit never landed in the second of the assembly";

  // The image holds X = 25, the text says 95: tarkino-run refuses the old image.
  const Ran stale = RunTool(TARKINO_RUN_TOOL, {"SUMA", "--dump", "X"});
  EXPECT_EQ(stale.exitCode, 3) << stale.output;
  EXPECT_EQ(stale.output.find("[  4]    25 0031"), std::string::npos) << stale.output;
  EXPECT_NE(stale.output.find("SUMA.OBJ"), std::string::npos) << stale.output;

  // And the simulator offers the editor rather than the old word beside the new text.
  e2e::StartOptions o;
  o.workDir = work.string();
  ASSERT_TRUE(e2e::Start(s, o));
  ASSERT_TRUE(Row(11, "BIENVENIDO")) << e2e::ScreenText(s);
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(Row(13, "Nombre del fichero fuente (.TRK) :")) << e2e::ScreenText(s);
  e2e::SendText(s, "SUMA");
  e2e::SendKey(s, e2e::Key::Enter);
  ASSERT_TRUE(Row(13, "Programa no ensamblado.")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(Row(13, "¿ Desea cargar otro programa (s/n)?")) << e2e::ScreenText(s);
  e2e::SendText(s, "n");
  ASSERT_TRUE(e2e::WaitForExit(s)) << e2e::ScreenText(s);

  // Assembled again, within the same second once more: the content says it is the text's own.
  ASSERT_TRUE(AssembleThenEditInOneSecond(SumaWith("95"), SumaWith("95")));
  const Ran fresh = RunTool(TARKINO_RUN_TOOL, {"SUMA", "--dump", "X"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.output;
  EXPECT_NE(fresh.output.find("[  4]    95 0137"), std::string::npos) << fresh.output;
}
