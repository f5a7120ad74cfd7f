/*
 * Checks how the folder for bookmarks is found, created and remembered. Scripted dialogs supply
 * the answers and record prompts and messages, while an in-memory store holds the remembered path,
 * so the lookup runs without real windows. The ini-file store is tested on its own, mostly in
 * temporary folders. Two tests change environment variables of the whole process and put them back
 * for the tests that follow.
 */
#include "player/homefolder.h"

#include "player/texts.h"
#include "support.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ortavina;
using namespace ortavina::test;

TEST(HomeFolder, RememberedFolderIsUsedWithoutAsking) {
    ScriptedDialogs dialogs;
    MemoryRegistry registry;
    registry.value = QStringLiteral("/srv/bookmarks");
    EXPECT_EQ(DetermineHomePath(registry, dialogs, nullptr, "Книга"),
              QStringLiteral("/srv/bookmarks"));
    EXPECT_TRUE(dialogs.prompts.empty());
    EXPECT_EQ(registry.writes, 0);
}

TEST(HomeFolder, StoreThatCannotBeOpenedGivesTheDefaultSilently) {
    ScriptedDialogs dialogs;
    MemoryRegistry registry;
    registry.opens = false;
    EXPECT_EQ(DetermineHomePath(registry, dialogs, nullptr, "Книга"), defaultHomePath());
    EXPECT_TRUE(dialogs.prompts.empty());
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(HomeFolder, AsksUntilTheFolderExistsOrCanBeMadeThenRemembersIt) {
    QTemporaryDir tmp;
    // A plain file as a parent makes folder creation fail whatever the user's rights, even for
    // root.
    writeFile(tmp.path() + "/plainfile", "x");
    ScriptedDialogs dialogs;
    MemoryRegistry registry;
    const QString good = tmp.path() + "/new/deeper/home";
    // The answers are consumed in order: a path below a plain file and an empty one both fail and
    // bring up a message, and the third ends the loop.
    dialogs.inputs = {tmp.path() + "/plainfile/sub", QString(), good};
    EXPECT_EQ(DetermineHomePath(registry, dialogs, nullptr, "Книга"), good);
    EXPECT_TRUE(QFileInfo(good).isDir());
    EXPECT_EQ(registry.value, good);
    ASSERT_EQ(dialogs.prompts.size(), 3u);
    EXPECT_EQ(dialogs.prompts[0], texts::AskHomeFolder);
    ASSERT_EQ(dialogs.messages.size(), 2u); // one per folder that could not be made
    for (const auto& m : dialogs.messages) {
        EXPECT_EQ(m.text, texts::CannotCreateFolder);
        EXPECT_EQ(m.caption, texts::AppTitle);
        EXPECT_EQ(m.icon, MbIcon::Error);
    }
}

TEST(HomeFolder, CancelAcceptsTheDefault) {
    QTemporaryDir fakeHome;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", fakeHome.path().toUtf8());
    ScriptedDialogs dialogs;
    MemoryRegistry registry; // the scripted input box returns the default, as Cancel does
    const QString home = DetermineHomePath(registry, dialogs, nullptr, "Книга");
    // HOME is put back as soon as the lookup returns, ahead of the checks, which compare against
    // the saved path instead.
    qputenv("HOME", oldHome);
    EXPECT_EQ(home, fakeHome.path() + "/murkel");
    EXPECT_TRUE(QFileInfo(home).isDir());
    EXPECT_EQ(registry.value, home);
}

TEST(HomeFolder, MakePathCreatesEveryLevel) {
    QTemporaryDir tmp;
    ScriptedDialogs dialogs;
    EXPECT_TRUE(MakePath(tmp.path() + "/a/b/c", dialogs, nullptr));
    EXPECT_TRUE(QFileInfo(tmp.path() + "/a/b/c").isDir());
    EXPECT_TRUE(MakePath(tmp.path() + "/a/b/c", dialogs, nullptr)); // already there
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(HomeFolder, IniStoreRoundTripKeepsOtherContent) {
    QTemporaryDir tmp;
    const QString file = tmp.path() + "/cfg/murkel.ini";
    IniRegistry registry(file);
    ASSERT_TRUE(registry.open());
    EXPECT_FALSE(registry.readHomePath().has_value());
    ASSERT_TRUE(registry.writeHomePath(QStringLiteral("/home/u/закладки")));
    // A new object on the same path shows that the value reached the disk and did not just stay in
    // the first object.
    EXPECT_EQ(IniRegistry(file).readHomePath(), QStringLiteral("/home/u/закладки"));

    // The same key in another section must be neither read nor overwritten; only the one under
    // [Murkel] changes from /old to /new.
    writeFile(file, "[Other]\nHomePath=/wrong\nkeep=1\n[Murkel]\nHomePath=/old\n");
    ASSERT_TRUE(registry.writeHomePath(QStringLiteral("/new")));
    EXPECT_EQ(registry.readHomePath(), QStringLiteral("/new"));
    EXPECT_TRUE(readFile(file).contains("keep=1"));
    EXPECT_TRUE(readFile(file).contains("HomePath=/wrong"));
}

TEST(HomeFolder, IniStoreFollowsXdgConfigHome) {
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/xdg-test");
    EXPECT_EQ(IniRegistry::defaultFilePath(), QStringLiteral("/tmp/xdg-test/murkel.ini"));
    // A relative value is ignored, as the XDG base directory rules require, and the fallback under
    // .config is used.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_TRUE(IniRegistry::defaultFilePath().endsWith("/.config/murkel.ini"));
    // Null means the variable was unset, which differs from set but empty, so it is removed rather
    // than set to nothing.
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST(HomeFolder, IniStoreThatIsADirectoryCannotBeOpened) {
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/murkel.ini");
    IniRegistry registry(tmp.path() + "/murkel.ini");
    EXPECT_FALSE(registry.open());
}
