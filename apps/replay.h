// A program without a terminal: it runs on the headless console with its
// keys from a key script file, and the screens it is asked to keep go to a
// folder, with what its tools answered (results.json). QXDAT is read from
// the current folder, as on the terminal.
#pragma once

#include <string>

#include "apps/program_run.h"

namespace qx {

// Runs the program with the keys of the key script file scriptFile (see
// key_script_file.h), read as they are used; every Ctrl-P keeps the screen
// in outFolder (made when missing), and so does the end: the keys running
// out, the program ending or failing, or a topic program that would start.
// Then outFolder/results.json says how it ended and, for every run of a
// tool in order, what was typed and what the tool answered (the schema is
// docs/results.schema.json); it is replaced whole. Prints the files written
// on stdout. Returns the exit status: 0 when the keys ran out or the
// program ended, 1 after an error report or when a screen or results.json
// could not be written, 2 for a script that cannot be read (missing, a
// folder, a device, a pipe, a wrong key name: nothing is run) or an output
// folder that cannot be made.
int ReplayKeyScript(const ProgramRun& program, const std::string& scriptFile, const std::string& outFolder);

// Replays every *.keys file of scriptFolder in name order, each as
// ReplayKeyScript does (a session of its own, QXDAT read afresh), its
// screens and results.json in outFolder/NAME for the script NAME.keys
// (always a folder of its own inside outFolder, also for "..keys" and
// "...keys"); an entry *.keys that is not a plain file is named and
// skipped. Then outFolder/results.json lists every script replayed with
// its exit status and its results. A script that fails is named on stderr
// and the others still run. Returns 0 when all ended well, 1 when any
// failed (or the list could not be written), 2 when the folder cannot be
// read or holds no scripts.
int ReplayKeyScripts(const ProgramRun& program, const std::string& scriptFolder, const std::string& outFolder);

}  // namespace qx
