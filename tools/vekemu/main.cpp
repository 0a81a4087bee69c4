// vekemu: the device emulator.
#include <cstdio>

int main() {
  std::fprintf(stderr, "vekemu: the device emulator is not part of this build yet\n");
  return 1;
}
