// The terminal's input as the key decoder reads it: one wait for standard
// input, up to a deadline, and what comes fed to the decoder. The terminal
// backend and the topic stand-in read their keys alike with it.
#pragma once

#include <optional>

#include "platform/key_decoder.h"
#include "platform/terminal_session.h"

namespace qx {

// The milliseconds from now until deadline, as poll takes them: -1 (no
// end) without a deadline, 0 once it has passed.
int MsUntil(std::optional<KeyDecoder::Clock::time_point> deadline);

// Waits up to timeoutMs (-1: no end) for standard input, and for an event
// of the session (a stop or resume, a window change) too when
// wakeOnEvents; feeds the bytes read to the decoder, then lets a lone Esc
// whose wait is over become the Esc key. False when the terminal has gone
// away: its input ended, or could not be read or waited for.
bool ReadInput(TerminalSession& session, KeyDecoder& decoder, int timeoutMs, bool wakeOnEvents = true);

}  // namespace qx
