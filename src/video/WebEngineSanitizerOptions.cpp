// Sanitizer defaults of executables that run Qt WebEngine; compiled into them only in sanitizer builds.
// Qt WebEngine's Chromium frees some of its objects through a base class with a different size, which
// AddressSanitizer reports as a new/delete type mismatch inside libQt6WebEngineCore (not built with
// the sanitizer, so its reports cannot be suppressed by location). The check is off in the sanitizer
// builds of the executables that run the web engine (the program and the live-video tests) only;
// every other check stays on.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

// Chromium inside libQt6WebEngineCore keeps process-wide objects (its browser context, network and
// compositor singletons, the per-process font configuration it asks fontconfig for) until the process
// ends and never frees them. Leaks whose stack passes through those two libraries are theirs; a leak
// of ours (an object we allocate) is reported as before.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n";
}
