// The GL driver and the X and D-Bus client libraries hold allocations until the process ends,
// which the leak checker would report as ours.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}
