// Printing through the system's spooler: lp or lpr as a child process fed through a pipe.
#include "platform/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace {

// Fixed argument lists: nothing of the text or of the user's input reaches the command line.
char kLp[] = "lp";
char kLpr[] = "lpr";
char* const kLpArgs[] = {kLp, nullptr};
char* const kLprArgs[] = {kLpr, nullptr};

// In the child, before exec: the text on standard input, output and errors discarded, no
// controlling terminal (so a spooler that wants a password cannot take over the screen),
// no signals held.
[[noreturn]] void RunSpooler(int textFd) {
  ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(textFd, STDIN_FILENO) < 0) ::_exit(126);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  ::execvp(kLp, kLpArgs);
  ::execvp(kLpr, kLprArgs);
  ::_exit(127);
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

IoResult PrintLines(const std::vector<std::string>& lines) {
  // A print job is one operation for the fault plans of tests.
  if (DeviceOperationFails()) return kIoPrinterFailure;
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return kIoPrinterFailure;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return kIoPrinterFailure;
  }
  if (child == 0) RunSpooler(pipeFds[0]);
  ::close(pipeFds[0]);

  // A spooler that ends before reading everything must not end the program with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous);
  const bool written = WriteAll(pipeFds[1], text);
  ::close(pipeFds[1]);
  ::sigaction(SIGPIPE, &previous, nullptr);

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != child || !written) return kIoPrinterFailure;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kIoOk : kIoPrinterFailure;
}

}  // namespace platform
