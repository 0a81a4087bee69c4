// The window layer; windows are added per subsystem.
namespace vekui {
const char* Version() { return "2.086"; }
}  // namespace vekui
