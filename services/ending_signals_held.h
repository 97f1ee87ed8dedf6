// Holding back the signals that end a program from outside (Ctrl-C, hang-up,
// termination, ...) while a few files are written that belong together, so
// that an ending never leaves them half written: a signal that arrives
// meanwhile is delivered as soon as the hold ends.
//
// Signals raised by a fault of the program itself (a bad address) cannot be
// held back and are not. A file grown past the size limit raises SIGXFSZ,
// which is held too where it is not ignored (QXMAIN and QXNSTAL ignore it,
// so that such a write is only a failed one): the write then fails (EFBIG)
// and the signal follows once the failed write has been cleaned up.
#pragma once

#include <csignal>

namespace qx {

class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace qx
