// Keeps the core library non-empty while its topics are added.
namespace corv {
const char* CoreLibraryName() { return "orvanta-core"; }
}  // namespace corv
