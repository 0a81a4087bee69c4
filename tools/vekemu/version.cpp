// The emulator library; the device models are added per subsystem.
namespace vekemu {
const char* Version() { return "0"; }
}  // namespace vekemu
