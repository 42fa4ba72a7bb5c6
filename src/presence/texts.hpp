#pragma once
// Every text and number that the presence client shares with the Discord desktop client, or
// that the game relies on, kept in one place.

#include <chrono>
#include <string_view>

namespace quorvale::presence {

// Shown as the activity's first line when the game sends none.
inline constexpr std::string_view kDefaultDetails = "Quorvale";

// Used whenever the compiled-in presence document cannot be read as settings.
inline constexpr std::string_view kBuiltinApplicationId = "1187204583901638656";
inline constexpr std::string_view kBuiltinLargeImage = "logo";

inline constexpr std::string_view kThreadName = "desk-presence";

// Socket names of the Discord client: "<dir>/discord-ipc-N", for its Flatpak package
// "<dir>/app/com.discordapp.Discord/discord-ipc-N", and for its snap package
// "<dir>/snap.discord/discord-ipc-N".
inline constexpr std::string_view kSocketPrefix = "discord-ipc-";
inline constexpr std::string_view kFlatpakDir = "app/com.discordapp.Discord";
inline constexpr std::string_view kSnapDir = "snap.discord";
inline constexpr int kSocketIndices = 10;
inline constexpr std::string_view kFallbackDir = "/tmp";

inline constexpr std::string_view kSetActivity = "SET_ACTIVITY";
inline constexpr int kProtocolVersion = 1;

inline constexpr std::chrono::milliseconds kIdleSleep{400};
inline constexpr std::chrono::milliseconds kConnectedSleep{800};
inline constexpr std::chrono::milliseconds kBackOff{15000};

}  // namespace quorvale::presence
