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
// The player's main window (an X11 window id, in decimal): the reader's window belongs to it.
inline constexpr const char* kOwnerWindowVariable = "ORTAVINA_OWNER_WINDOW";
// "1" when the player starts the reader by itself (for a new fragment): it shows without taking
// the focus. Only the listener's own press of the reading button starts one that may take it.
inline constexpr const char* kQuietVariable = "ORTAVINA_READER_QUIET";
// Where the player is: "x,y,w,h,left,top,right,bottom", the outer bounds of its shown windows
// (frames included) and the frame around its main window. The reader opens beside them.
inline constexpr const char* kPlayerPlaceVariable = "ORTAVINA_PLAYER_PLACE";

} // namespace ortavina::reader
