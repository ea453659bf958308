#include "kit/core/linux/signal_quit_requests.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace sorvel::kit {

namespace {

// The pipe's writing end, for the handler; -1 while none lives.
std::atomic<int> wakeFd{-1};

void onQuitSignal(int) {
  const int saved = errno;
  const int fd = wakeFd.load();
  if (fd >= 0) {
    const char byte = 1;
    // A full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

SignalQuitRequests::SignalQuitRequests() {
  // Without its pipe the signals keep ending the process as they did.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { drain(); });
  wakeFd.store(pipe_[1]);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction before {};
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signal, &action, nullptr) == 0) previous_.emplace_back(signal, before);
  }
}

SignalQuitRequests::~SignalQuitRequests() {
  for (const auto& [signal, before] : previous_) ::sigaction(signal, &before, nullptr);
  wakeFd.store(-1);
  notifier_.reset();
  for (const int fd : pipe_) {
    if (fd >= 0) ::close(fd);
  }
}

void SignalQuitRequests::drain() {
  char bytes[64];
  bool asked = false;
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) asked = true;
  if (asked && requested_) requested_();
}

}  // namespace sorvel::kit
