// vekcli: the command-line front end.
#include <cstdio>

int main() {
  std::fprintf(stderr, "vekcli: no commands are part of this build yet\n");
  return 2;
}
