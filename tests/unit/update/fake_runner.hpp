#pragma once
// A process runner that records each command, and the bytes it was handed as its standard
// input, and answers from a script keyed by program.

#include <unistd.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "update/core/install/process.hpp"

namespace quorvale::update::testing {

class FakeRunner : public ProcessRunner {
 public:
  // Programs not scripted are "missing" (could not be started).
  void script(const std::string& program, ProcessOutcome outcome) { outcomes_[program] = std::move(outcome); }
  // Answers for the next calls of `program`, in order, before its standing answer.
  void script_next(const std::string& program, std::vector<ProcessOutcome> outcomes) {
    for (auto& o : outcomes) next_[program].push_back(std::move(o));
  }

  ProcessOutcome run(const ProcessRequest& command) override {
    calls.push_back(command);
    stdinSeen.push_back(command.stdinFd >= 0 ? drain(command.stdinFd) : std::string());
    const std::string& program = command.argv.at(0);
    if (auto q = next_.find(program); q != next_.end() && !q->second.empty()) {
      ProcessOutcome o = q->second.front();
      q->second.pop_front();
      return o;
    }
    auto it = outcomes_.find(program);
    return it == outcomes_.end() ? ProcessOutcome{} : it->second;
  }

  std::vector<ProcessRequest> calls;
  std::vector<std::string> stdinSeen;  // what a child would read on its standard input, per call

 private:
  static std::string drain(int fd) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
  std::map<std::string, ProcessOutcome> outcomes_;
  std::map<std::string, std::deque<ProcessOutcome>> next_;
};

inline ProcessOutcome exited(int code, std::string out = "") {
  return ProcessOutcome{true, code, std::move(out)};
}

}  // namespace quorvale::update::testing
