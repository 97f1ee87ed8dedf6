/*
 * Blocks a fixed set of signals for the lifetime of one object.
 */
#include "services/ending_signals_held.h"

#include <initializer_list>

namespace qx {

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF}) {
    sigaddset(&held, signal);
  }
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

// Restoring the saved mask, rather than unblocking the set, keeps an outer hold in force when
// holds nest.
EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace qx
