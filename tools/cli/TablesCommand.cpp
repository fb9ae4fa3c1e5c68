#include "CliCommands.h"

#include "core/AreaCodeLocation.h"
#include "core/ReferenceData.h"
#include "monitor/KyoshinList.h"

#include <numeric>

// Loads every built-in table as the program does at start-up and prints its size, one
// "name count" line per table.
int RunTables(const QStringList& Args, QTextStream& Out, QTextStream& Err) {
    if (!Args.isEmpty()) {
        Err << "tables: no arguments expected\n";
        return 2;
    }
    LoadPrefCode();
    PrepareEpicenterList();
    PrepareAreaList();
    LoadAreaCodeList();
    PrepareCityList();
    // No further copies: only the count of stations is wanted.
    const int stations = SetKMList(0);
    const TAreaCodeLocation resolver;

    const auto cityRows = std::accumulate(CityPosList.begin(), CityPosList.end(), std::size_t{0},
                                          [](std::size_t Sum, const auto& Run) { return Sum + Run.size(); });
    const std::pair<const char*, std::size_t> lines[] = {
        {"PrefCodeList", PrefCodeList.size()},
        {"EpicenterList", EpicenterList.size()},
        {"AreaList", AreaList.size()},
        {"AreaCodeList", AreaCodeList.size()},
        {"CityPosList", CityPosList.size()},
        {"CityRows", cityRows},
        {"Stations", static_cast<std::size_t>(stations)},
        {"AreaNameRows", resolver.CityList.size()},
    };
    for (const auto& [name, count] : lines)
        Out << name << ' ' << count << '\n';

    ResetKyoshinListPool();
    ResetReferenceData();
    return 0;
}
