// Printing through the system's spooler: lp or lpr as a child process fed through a pipe.
#include "platform/system/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>


namespace platform {
namespace {

// Fixed argument lists: nothing of the text or of the user's input reaches the command line.
char kLp[] = "lp";
char kLpr[] = "lpr";
char* const kLpArgs[] = {kLp, nullptr};
char* const kLprArgs[] = {kLpr, nullptr};

// What a spooler that cannot find a printer says, in the C locale the child runs in: CUPS's
// lp and lpr without a default destination, or with a default named by LPDEST, PRINTER or
// lpoptions that does not exist.
constexpr const char* kNoPrinterMessages[] = {"No default destination", "default destination that does not exist"};
// What is kept of the spooler's messages to tell why it failed.
constexpr size_t kMessageRoom = 4096;
// The exit code of the child when neither spooler could be started.
constexpr int kNoSpooler = 127;

// In the child, before exec: the text on standard input, output discarded, messages to
// the parent, no controlling terminal (so a spooler that wants a password cannot take over
// the screen), no signals held, messages in the C locale so that they can be recognised.
[[noreturn]] void RunSpooler(int textFd, int messageFd) {
  ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(textFd, STDIN_FILENO) < 0) ::_exit(126);
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  ::dup2(messageFd >= 0 ? messageFd : null, STDERR_FILENO);
  ::setenv("LC_ALL", "C", 1);
  ::execvp(kLp, kLpArgs);
  ::execvp(kLpr, kLprArgs);
  ::_exit(kNoSpooler);
}

// Feeds the text to the spooler while taking in what it says, so that neither waits on the
// other; false when the spooler stopped reading before the end.
bool Exchange(int textFd, int messageFd, const std::string& text, std::string& messages) {
  size_t done = 0;
  bool written = true;
  int in = textFd;
  while (in >= 0 || messageFd >= 0) {
    pollfd fds[2] = {{in, POLLOUT, 0}, {messageFd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      written = written && in < 0;
      break;
    }
    if (in >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(in, text.data() + done, text.size() - done);
      if (n < 0 && errno != EINTR && errno != EAGAIN) {
        written = false;
        ::close(in);
        in = -1;
      } else if (n > 0) {
        done += static_cast<size_t>(n);
      }
      if (in >= 0 && done == text.size()) {
        ::close(in);
        in = -1;
      }
    }
    if (messageFd >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) {
      char buf[512];
      const ssize_t n = ::read(messageFd, buf, sizeof buf);
      if (n > 0) {
        messages.append(buf, std::min(static_cast<size_t>(n), kMessageRoom - std::min(kMessageRoom, messages.size())));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        ::close(messageFd);
        messageFd = -1;
      }
    }
  }
  if (in >= 0) ::close(in);
  if (messageFd >= 0) ::close(messageFd);
  return written;
}

bool SaysNoPrinter(const std::string& messages) {
  for (const char* m : kNoPrinterMessages) {
    if (messages.find(m) != std::string::npos) return true;
  }
  return false;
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
  int textPipe[2], messagePipe[2];
  if (::pipe2(textPipe, O_CLOEXEC) != 0) return kIoPrinterFailure;
  if (::pipe2(messagePipe, O_CLOEXEC) != 0) {
    ::close(textPipe[0]);
    ::close(textPipe[1]);
    return kIoPrinterFailure;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    for (int fd : {textPipe[0], textPipe[1], messagePipe[0], messagePipe[1]}) ::close(fd);
    return kIoPrinterFailure;
  }
  if (child == 0) RunSpooler(textPipe[0], messagePipe[1]);
  ::close(textPipe[0]);
  ::close(messagePipe[1]);
  // Written without blocking, so that a spooler busy with its messages is heard meanwhile.
  ::fcntl(textPipe[1], F_SETFL, ::fcntl(textPipe[1], F_GETFL) | O_NONBLOCK);

  // A spooler that ends before reading everything must not end the program with SIGPIPE.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous);
  std::string messages;
  const bool written = Exchange(textPipe[1], messagePipe[0], text, messages);
  ::sigaction(SIGPIPE, &previous, nullptr);

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != child) return kIoPrinterFailure;
  const bool exited = WIFEXITED(status);
  if (exited && WEXITSTATUS(status) == kNoSpooler) return kIoNoPrinter;
  if (exited && WEXITSTATUS(status) != 0 && SaysNoPrinter(messages)) return kIoNoPrinter;
  if (!written) return kIoPrinterFailure;
  return exited && WEXITSTATUS(status) == 0 ? kIoOk : kIoPrinterFailure;
}

}  // namespace platform
