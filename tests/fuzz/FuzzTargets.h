#pragma once

#include <cstddef>
#include <cstdint>

// One function per parser of outside input. libFuzzer drives them (FuzzMain.cpp, scripts/fuzz) and
// the normal test run replays every input kept under tests/fuzz-regressions/<name>/ through them
// (FuzzRegressionTest.cpp). Each returns normally for any input; a fault shows as a sanitizer report
// or an abort (a broken invariant, e.g. an INI text that does not survive a save and reload).

// A monitor image: the GIF decoder and the sampling of every station through the colour scale.
void FuzzMonitorGif(const std::uint8_t* Data, std::size_t Size);
// The monitor service's EEW answer.
void FuzzEEWJson(const std::uint8_t* Data, std::size_t Size);
// The INI store: read, saved, read again; the second reading must hold the same values.
void FuzzIniStore(const std::uint8_t* Data, std::size_t Size);
// Rows of the drill archive.
void FuzzDrillArchive(const std::uint8_t* Data, std::size_t Size);
// HTTP bodies inflated by Content-Encoding; the first byte picks the encoding header.
void FuzzHttpInflate(const std::uint8_t* Data, std::size_t Size);
// The received-data lines of a SignalNow receiver's log, with the names looked up for them.
void FuzzSignalNowLog(const std::uint8_t* Data, std::size_t Size);
// The Hi-net latest-hypocentre page (EUC-JP).
void FuzzHinetPage(const std::uint8_t* Data, std::size_t Size);

// A JMA list document; the first byte picks the earthquake or tsunami list and the details option.
void FuzzJmaList(const std::uint8_t* Data, std::size_t Size);
// A JMA detail document; the first byte picks the report type it is read as (earthquake types
// through the intensity tree and its text, tsunami types with warning items to complete).
void FuzzJmaDetail(const std::uint8_t* Data, std::size_t Size);

// Any file as the GIF block reader walks it before a post (animated or not).
void FuzzGifBlocks(const std::uint8_t* Data, std::size_t Size);

// The weather service's page for the user's place.
void FuzzWeatherPage(const std::uint8_t* Data, std::size_t Size);
// The home site's news file and version page.
void FuzzHomeSite(const std::uint8_t* Data, std::size_t Size);
// A page of the video site as the lookups read it; the first byte picks the reader (search results,
// a channel's live listing, the weather channel's pages, the oEmbed answer's JSON paths).
void FuzzVideoPage(const std::uint8_t* Data, std::size_t Size);
// A camera catalogue (LiveCamList2.csv): read, written, read again to the same cameras.
void FuzzCameraList(const std::uint8_t* Data, std::size_t Size);
// A call text a page sends through the script gate.
void FuzzGateCall(const std::uint8_t* Data, std::size_t Size);

// What the location look-ups read: the first byte picks J-SHIS's mesh answer (even) or the map page's
// address answer with the area it resolves to (odd).
void FuzzLocationAnswer(const std::uint8_t* Data, std::size_t Size);

struct TFuzzTarget {
    const char* Name; // also the folder of its regression inputs
    void (*Run)(const std::uint8_t* Data, std::size_t Size);
};
inline constexpr TFuzzTarget FuzzTargets[] = {
    {"gif", FuzzMonitorGif},
    {"eew_json", FuzzEEWJson},
    {"ini", FuzzIniStore},
    {"drill_archive", FuzzDrillArchive},
    {"http_inflate", FuzzHttpInflate},
    {"jma_list", FuzzJmaList},
    {"jma_detail", FuzzJmaDetail},
    {"signalnow", FuzzSignalNowLog},
    {"hinet", FuzzHinetPage},
    {"gif_blocks", FuzzGifBlocks},
    {"weather", FuzzWeatherPage},
    {"home_site", FuzzHomeSite},
    {"video_page", FuzzVideoPage},
    {"camera_list", FuzzCameraList},
    {"gate_call", FuzzGateCall},
    {"location_answer", FuzzLocationAnswer},
};
