#pragma once
// While an install writes the program's file, the process must not end half-way: the window's
// close button or SIGTERM end the event loop at any moment, and the exit path must first let
// the write finish. A hold lasts only for the writing (not the download, not a password prompt),
// so the exit is delayed by at most the time the write needs.

namespace quorvale::update {

class ExitHold {
 public:
  ExitHold();
  ~ExitHold();
  ExitHold(const ExitHold&) = delete;
  ExitHold& operator=(const ExitHold&) = delete;
};

// Returns once no ExitHold exists. Called on the exit path, after the event loop has ended.
void wait_for_exit_holds();

}  // namespace quorvale::update
