#include <QGuiApplication>

#include <benchmark/benchmark.h>

// Every benchmark runs with a GUI application object on the offscreen platform, as the program's
// images, fonts and queued calls expect.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
