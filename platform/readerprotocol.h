#pragma once

// How the player and the companion reader find each other on the session bus: the reader owns
// the name while its window exists and closes on the message 33168 with 100 and 100.
namespace ortavina::reader {

inline constexpr const char* kBusName = "org.ortavina.TVelmaDoc";
inline constexpr const char* kObjectPath = "/org/ortavina/TVelmaDoc";
inline constexpr const char* kInterface = "org.ortavina.TVelmaDoc";
// SendMessage(u message, i wParam, i lParam) -> i
inline constexpr const char* kSendMessage = "SendMessage";
inline constexpr unsigned kCloseMessage = 33168;
inline constexpr int kCloseParam = 100;

// The player's MPRIS name, for reading along; set by the player when it starts the reader.
inline constexpr const char* kMprisNameVariable = "ORTAVINA_MPRIS_NAME";

} // namespace ortavina::reader
