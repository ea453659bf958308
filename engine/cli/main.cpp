// sorvel-engine: one subcommand per run, JSON lines on standard output.
#include <cstdio>

int main() {
  std::fputs("sorvel-engine: not built yet\n", stderr);
  return 101;
}
