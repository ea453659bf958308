#pragma once
// An X server of the test's own (Xvfb). With -displayfd it takes the first
// free display itself and writes its number once it accepts clients, so two
// runs at once never share a server (a shared one mixes their window lists).
// Ended with the object.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace sorvel::kit::testing {

struct OwnXServer {
  pid_t pid = -1;

  // The display's name (":N"), or empty when no server could be started.
  // `screen` is Xvfb's "WIDTHxHEIGHTxDEPTH"; empty: its own default.
  std::string start(const std::string& screen = {}) {
    int ready[2];
    if (pipe(ready) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: a server that resets when its last client leaves refuses
    // the next test's connection while it does.
    std::vector<std::string> words{"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
    if (!screen.empty()) words.insert(words.end(), {"-screen", "0", screen});
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    std::string number;
    char c;
    while (spawned == 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (spawned != 0) pid = -1;
    return number.empty() ? std::string() : ":" + number;
  }

  ~OwnXServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

}  // namespace sorvel::kit::testing
