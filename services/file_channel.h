// File channel #1: one sequential text file at a time, read a numeric
// field at a time or written a number a line. The console opens, reads,
// writes and closes through it after its step boundary; the channel itself
// knows nothing of keys or screens.
#pragma once

#include <fstream>
#include <source_location>
#include <string>

#include "services/errors.h"

namespace qx {

class FileChannel {
 public:
  // mode 'I' reads a plain file (error 53 when missing, 75 when the name
  // holds a folder, a pipe or a device), 'O' creates or empties. Error 55
  // when the channel is open already.
  void Open(char mode, const std::string& fileName, StepPosition where);
  // Next numeric field of the file; error 62 past the end. The file is
  // read only up to the end of that field; a field longer than 255
  // characters is error 23, found at its 256th.
  double ReadNumber(StepPosition where);
  // The number text without blanks, then CR LF; error 61 when it cannot be
  // written.
  void WriteNumber(double value, StepPosition where);
  // Closes the channel; false when what was written could not be flushed.
  bool Close();
  // Closes the channel; error 61 when what was written could not be
  // flushed.
  void CloseOrFail(StepPosition where);
  bool IsOpen() const { return open_; }

 private:
  std::ifstream input_;
  std::ofstream output_;
  bool open_ = false;
  char mode_ = 0;
  std::string fileName_;  // as the program named the open file
  int fieldsRead_ = 0;    // of the file open for reading
};

// A number as the file channel writes it: its number text without the
// sign blank ("7", "-1").
std::string FileNumberText(double value);

// Resolves a program or file name as the programs give it: "B:NAME" is the
// folder B under the current folder; other names are in the current folder.
std::string ResolveProgramPath(const std::string& name);

}  // namespace qx
