// Stands in for a topic program of the main menu that is not part of this
// installation: says so, waits for RETURN and starts QXMAIN again from the
// same folder, as the topic programs do when they end.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "This topic";
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name = name.substr(slash + 1);

  // The terminal may still be in the state the main program left it in.
  std::cout << "\033[0m\033[2J\033[H" << std::flush;
  std::cout << name << " is a separate program of QX that is not installed here.\n"
            << "Only the Fourier Analysis topic is part of this installation.\n\n"
            << "Hit <RETURN> to go back to the main menu." << std::flush;
  std::string line;
  std::getline(std::cin, line);
  std::cout << "\033[2J\033[H" << std::flush;

  // The started program keeps the folder QXMAIN ran in, also for a topic
  // in the folder B, so QXMAIN and QXDAT are found there.
  char program[] = "./QXMAIN";
  char* const arguments[] = {program, nullptr};
  ::execv(program, arguments);
  std::fprintf(stderr, "%s: cannot start ./QXMAIN: %s\n", name.c_str(), std::strerror(errno));
  return 1;
}
