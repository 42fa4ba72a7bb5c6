#pragma once
// A process runner that records each command and answers from a script keyed by program.

#include <map>
#include <string>
#include <vector>

#include "update/process.hpp"

namespace quorvale::update::testing {

class FakeRunner : public ProcessRunner {
 public:
  // Programs not scripted are "missing" (could not be started).
  void script(const std::string& program, ProcessOutcome outcome) { outcomes_[program] = std::move(outcome); }

  ProcessOutcome run(const ProcessRequest& command) override {
    calls.push_back(command);
    auto it = outcomes_.find(command.argv.at(0));
    return it == outcomes_.end() ? ProcessOutcome{} : it->second;
  }

  std::vector<ProcessRequest> calls;

 private:
  std::map<std::string, ProcessOutcome> outcomes_;
};

inline ProcessOutcome exited(int code, std::string out = "") {
  return ProcessOutcome{true, code, std::move(out)};
}

}  // namespace quorvale::update::testing
