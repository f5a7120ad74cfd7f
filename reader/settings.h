#pragma once

#include <QRect>
#include <QString>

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

} // namespace ortavina::reader
