#pragma once

#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>

namespace ortavina::reader {

// The reader's own settings, one small UTF-8 file in the home folder the player names. Its
// extension keeps it apart from the books' settings files (<book id>.ini) in the same folder.
inline constexpr const char* kSettingsFileName = "reader.conf";
inline constexpr int kDefaultFontSize = 18;
inline constexpr int kMinFontSize = 8;
inline constexpr int kMaxFontSize = 72;

struct ReaderSettings {
    int fontSize = kDefaultFontSize; // points
    QRect geometry;                  // null: the window's own default place
    bool operator==(const ReaderSettings&) const = default;
};

QString settingsPath(const QString& homePath);

// Anything unreadable or out of range keeps its default.
ReaderSettings parseSettings(const QByteArray& bytes);
QByteArray formatSettings(const ReaderSettings& settings);

ReaderSettings readSettings(const QString& homePath);
// Written whole or not at all; false when the folder is missing or cannot be written.
bool writeSettings(const QString& homePath, const ReaderSettings& settings);

// Where the player's windows are, as the player tells it: their outer bounds and the frame
// the window manager puts around a window.
struct PlayerPlace {
    QRect bounds;
    QMargins frame;
    bool operator==(const PlayerPlace&) const = default;
};
// "x,y,w,h,left,top,right,bottom"; anything else is no place.
std::optional<PlayerPlace> parsePlayerPlace(const QString& text);

// The smallest outer size worth opening beside the player; less, and the reader takes the
// screen's free area whole, over the player.
inline constexpr int kMinimumBesideWidth = 320;
inline constexpr int kMinimumBesideHeight = 240;

// The reader's first geometry (its client area) for a window of the size `wanted`: on the
// screen's free area `available`, beside the player's windows where the most of it fits (to
// their right, left, below or above; height counts twice), as large as `wanted` or as that side
// allows, the frame counted in.
QRect firstPlace(const QRect& available, const PlayerPlace& player, const QSize& wanted);

} // namespace ortavina::reader
