#include "config/IniFile.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

// Reading a settings file of N keys in one section, every key distinct: each key is checked against
// those already read, so this shows whether that check stays linear.
void BM_IniReadManyKeys(benchmark::State& State) {
    const int keys = static_cast<int>(State.range(0));
    QString text = QStringLiteral("[Big]\r\n");
    for (int i = 0; i < keys; ++i)
        text += QStringLiteral("Key%1=%2\r\n").arg(i).arg(i * 7);
    for (auto _ : State) {
        TMemIniFile ini;
        ini.SetText(text);
        benchmark::DoNotOptimize(ini.ValueExists(QStringLiteral("Big"), QStringLiteral("Key0")));
    }
    State.SetComplexityN(keys);
}
BENCHMARK(BM_IniReadManyKeys)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
