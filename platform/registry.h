#pragma once

#include <QString>

#include <optional>

namespace ortavina {

// Where the home folder for settings files is remembered between runs.
class Registry {
public:
    virtual ~Registry() = default;
    // Makes sure the store can be used, creating it when absent.
    virtual bool open() = 0;
    virtual std::optional<QString> readHomePath() = 0;
    virtual bool writeHomePath(const QString& path) = 0;
    // The folder of the last book opened, where the question for a book's folder starts.
    virtual std::optional<QString> readLastBook() = 0;
    virtual bool writeLastBook(const QString& path) = 0;
};

// A small INI file: section [Murkel], keys HomePath and LastBook, UTF-8, one line per key.
class IniRegistry final : public Registry {
public:
    explicit IniRegistry(QString filePath);
    // $XDG_CONFIG_HOME/murkel.ini, or ~/.config/murkel.ini.
    static QString defaultFilePath();

    bool open() override;
    std::optional<QString> readHomePath() override;
    bool writeHomePath(const QString& path) override;
    std::optional<QString> readLastBook() override;
    bool writeLastBook(const QString& path) override;

    const QString& filePath() const { return filePath_; }

private:
    std::optional<QString> read(const QString& key) const;
    bool write(const QString& key, const QString& value);

    QString filePath_;
};

} // namespace ortavina
