// A loadable library without any server entry points.
extern "C" __attribute__((visibility("default"))) int NoEntryModuleMarker() { return 42; }
