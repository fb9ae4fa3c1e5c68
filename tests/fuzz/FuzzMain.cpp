// The libFuzzer entry of one target; TOLVO_FUZZ_TARGET names its function (scripts/fuzz).
#include "FuzzTargets.h"

#include <QCoreApplication>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* Argc, char*** Argv) {
    // Resources, text codecs and the like want an application object.
    static QCoreApplication app(*Argc, *Argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    TOLVO_FUZZ_TARGET(Data, Size);
    return 0;
}
