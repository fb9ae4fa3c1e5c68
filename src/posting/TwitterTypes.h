#pragma once

#include "core/ThreadList.h"
#include "core/Types.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The records the posting rules, the capture-folder watcher and the posting client hand each other.

enum class TAuthState : std::uint8_t { osNoneAuthorized, osInProcess, osAuthorized };
enum class THTTPProc : std::uint8_t { hpNone, hpAUth_v1, hpAuth_v2 };
enum class THTTPMethod : std::uint8_t { hmGet, hmPost };
enum class TAPIVersion : std::uint8_t { av11, av20 };
enum class TTwitterCommand : std::uint8_t {
    tcGetRequestToken,
    tcRequestVerifier,
    tcGetAccessToken,
    tcAuthorize_v2,
    tcGetAccessToken_v2,
    tcRefreshToken,
    tcPostTweet,
    tcPostPicture,
    tcGetTweets,
    tcBrowserUrlChanged
};

// Called on the main thread with the service's answer text.
using TResultEvent = std::function<void(const QString&)>;

// One queued command for the posting client.
struct TTwitterBotRec {
    TDateTime DateTime = 0;
    TTwitterCommand Command = TTwitterCommand::tcPostTweet;
    QString AText;
    QString ImageFilename;
    TResultEvent Response;
};

inline constexpr std::uint8_t TwitterBotQueueTag = 31;

// The posting client's command queue (first in, first out), with its own lock: the posting rules fill
// it on the main thread and the capture-folder watcher from its own thread. Created by the posting
// rules; nullptr refuses every push.
extern std::unique_ptr<TThreadList<TTwitterBotRec>> TwitterBotQueue;

// Any thread: queues a post; false (the record freed, one log line) when there is no queue or it is full.
bool QueueTwitterPost(std::unique_ptr<TTwitterBotRec> Rec);
