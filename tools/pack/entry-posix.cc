/*
 * Passes the argument bytes on unconverted, without argv[0], the program's name.
 */
#include "tools/pack/console.h"

int main(int argc, char** argv) {
  return kelvo::RunTool(std::vector<std::string>(argv + 1, argv + argc));
}
