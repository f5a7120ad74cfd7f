/*
 * Checks the way a link on a page takes, from the address as written to what the desktop may open.
 * HTMLToDos decodes the address into a path with backslashes, decideLink sorts it into fragment,
 * desktop or ignored, and shellTarget turns a path of that converted form, with a root folder,
 * into a URL or nothing. The first two are checked on strings alone; the last needs real files,
 * permissions and symbolic links, so its test builds them in a temporary folder. Each test walks a
 * table of named cases.
 */
#include "platform/shell.h"
#include "windows/links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace ortavina;

TEST(Links, HTMLToDosDecodesEscapesAndTurnsSlashes) {
    const struct {
        const char* name;
        QString address;
        QString path;
    } cases[] = {
        {"three-slash file prefix", "file:///D:/Book/info.htm", "D:\\Book\\info.htm"},
        {"bar for the drive's colon", "file:///D|/x.htm", "D:\\x.htm"},
        {"two-slash prefix, any case", "FILE://server/share/a.htm", "server\\share\\a.htm"},
        {"absolute path", "file:///home/user/notes.pdf", "\\home\\user\\notes.pdf"},
        {"absolute path, any case", "File:///D/x.htm", "\\D\\x.htm"},
        {"relative path with slashes", "mp3/1 Глава/a.mp3", "mp3\\1 Глава\\a.mp3"},
        {"backslashes stay", "glava2\\012.MP3", "glava2\\012.MP3"},
        {"no slash: bar kept", "a|b.htm", "a|b.htm"},
        {"escaped space", "my%20page.htm", "my page.htm"},
        {"escaped UTF-8 Cyrillic", "%D0%93%D0%BB%D0%B0%D0%B2%D0%B0.htm", "Глава.htm"},
        {"escaped Windows-1251 Cyrillic", "%C3%EB%E0%E2%E0.htm", "Глава.htm"},
        {"escaped slash is a slash", "a%2Fb.htm", "a\\b.htm"},
        {"web address", "https://www.example.org/a?b=1", "https:\\\\www.example.org\\a?b=1"},
        {"anchor", "#part2", "#part2"},
        {"malformed: not hex", "a%zz.htm", "a%zz.htm"},
        {"malformed: one digit at the end", "a.htm%4", "a.htm%4"},
        {"malformed: lone percent", "100%", "100%"},
        {"empty", "", ""},
    };
    // EXPECT, not ASSERT: a failing row is reported by its name and the rest still run.
    for (const auto& c : cases)
        EXPECT_EQ(HTMLToDos(c.address), c.path) << c.name;
}

// "mp3" or "MP3" counts anywhere in the path, not just as its extension: "mp3info\readme.txt" is a
// fragment link, while "012.Mp3" matches neither spelling.
TEST(Links, AnMp3InEitherOfTwoSpellingsIsAFragmentLinkAnythingElseGoesToTheDesktop) {
    using K = LinkDecision::Kind;
    // 2 + kMaxLinkPath + 4 characters, six over the limit, so the link is ignored and its path
    // comes back empty. The last row is (kMaxLinkPath - 4) + 4, exactly the limit, and still
    // passes.
    const QString tooLong = "a/" + QString(kMaxLinkPath, 'x') + ".htm";
    const struct {
        const char* name;
        QString address;
        LinkDecision decision;
    } cases[] = {
        {"upper case", "glava2\\012.MP3", {K::Fragment, "glava2\\012.MP3"}},
        {"lower case, slashes", "mp3/1/a.mp3", {K::Fragment, "mp3\\1\\a.mp3"}},
        {"mixed case is no mp3", "012.Mp3", {K::Shell, "012.Mp3"}},
        {"in a folder name", "mp3info\\readme.txt", {K::Fragment, "mp3info\\readme.txt"}},
        {"escaped name", "01%2Emp3", {K::Fragment, "01.mp3"}},
        {"another page", "other.htm", {K::Shell, "other.htm"}},
        {"anchor unchanged", "#top", {K::Shell, "#top"}},
        {"web address", "http://example.org/", {K::Shell, "http:\\\\example.org\\"}},
        {"longer than a link may be", tooLong, {K::Ignored, {}}},
        {"long fragment link",
         QString(kMaxLinkPath - 4, 'x') + ".mp3",
         {K::Fragment, QString(kMaxLinkPath - 4, 'x') + ".mp3"}},
    };
    for (const auto& c : cases) {
        const LinkDecision got = decideLink(c.address);
        EXPECT_EQ(got.kind, c.decision.kind) << c.name;
        EXPECT_EQ(got.path, c.decision.path) << c.name;
    }
}

// What reaches the desktop from a page of hostile links: documents and web addresses only.
TEST(Links, TheDesktopOpensDocumentsAndAddressesButNeverAProgram) {
    QTemporaryDir book;
    // As the desktop is given it: with every link on the way followed.
    const QString root = QFileInfo(book.path()).canonicalFilePath();
    // An ASSERT in a lambda leaves only the lambda: a file that can't be opened fails the test,
    // but the lines after the call still run.
    const auto write = [&](const QString& name, const QByteArray& bytes,
                           QFile::Permissions extra = {}) {
        QDir(root).mkpath(QFileInfo(root + "/" + name).path());
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Set outright rather than left to the umask, so a file has its run bit only when extra
        // brings it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | extra);
    };
    const auto run = QFile::ExeOwner | QFile::ExeUser;
    write("info.htm", "<html><body>page</body></html>");
    write("docs/readme.txt", "text");
    write("disc/page.htm", "<html><body>a page on a disc marks all runnable</body></html>", run);
    // No run bit here, nor on setup.exe and app.AppImage below: these are refused for what they
    // are. For a shell script the bit decides, as evil.sh and plain.sh show.
    write("evil.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n");
    write("evil.sh", "#!/bin/sh\necho hi\n", run);
    write("plain.sh", "#!/bin/sh\necho hi\n");
    // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
    // The length 7 counts the bytes up to the last \x01.
    write("elf",
          QByteArray("\x7f"
                     "ELF\x02\x01\x01",
                     7) +
              QByteArray(64, '\0'),
          run);
    write("setup.exe", "MZ" + QByteArray(64, '\0'));
    write("blob", QByteArray("\x01\x02\x03\x04\x05", 5), run);
    write("app.AppImage", "\x7f"
                          "ELF");
    // Links and special files under a document's name.
    const auto link = [&](const QString& target, const QString& name) {
        // symlink stores the target as given and doesn't check it: a relative one is resolved from
        // the link's own folder, and one that leads nowhere can be made too.
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(root + "/" + name).constData()),
                  0);
    };
    link("evil.desktop", "notes.txt");
    link(root + "/elf", "chapter.htm");
    link("info.htm", "same.htm");
    link("docs", "folder");
    // Reading this to its end would never finish, and a plain open of the pipe below would wait
    // for a writer, so both must be refused without either.
    link("/dev/zero", "zero.txt");
    link("nowhere.txt", "dangling.txt");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.txt").constData(), 0600), 0);
    const auto file = [&](const QString& name) {
        // cleanPath follows no links, so a row that expects the document behind a link has to name
        // that document: "same.htm" expects info.htm.
        return std::optional<QUrl>(QUrl::fromLocalFile(QDir::cleanPath(root + "/" + name)));
    };
    const struct {
        const char* name;
        QString dosPath;
        // nullopt means that nothing is handed to the desktop.
        std::optional<QUrl> target;
    } cases[] = {
        {"page beside", "info.htm", file("info.htm")},
        {"backslashed relative document", "docs\\readme.txt", file("docs/readme.txt")},
        {"document marked runnable by its disc", "disc\\page.htm", file("disc/page.htm")},
        {"absolute document", root + "/info.htm", file("info.htm")},
        {"folder", "docs", file("docs")},
        {"script without its run bit", "plain.sh", file("plain.sh")},
        {"web address", "https:\\\\www.example.org\\a", QUrl("https://www.example.org/a")},
        {"plain http", "http:\\\\example.org\\", QUrl("http://example.org/")},
        {"mail", "mailto:reader@example.org", QUrl("mailto:reader@example.org")},
        {"file scheme left after conversion", "file:" + root + "/info.htm", file("info.htm")},
        {"file URL of an absolute path", HTMLToDos("file://" + root + "/info.htm"),
         file("info.htm")},
        {"file URL of a program", HTMLToDos("file:///bin/sh"), std::nullopt},
        {"desktop entry", "evil.desktop", std::nullopt},
        {"script with its run bit", "evil.sh", std::nullopt},
        {"program", "elf", std::nullopt},
        {"Windows program", "setup.exe", std::nullopt},
        {"unknown runnable", "blob", std::nullopt},
        {"application image", "app.AppImage", std::nullopt},
        {"system program by absolute path", "\\bin\\sh", std::nullopt},
        {"link to a document: the document", "same.htm", file("info.htm")},
        {"link to a folder: the folder", "folder", file("docs")},
        {"document's name on a link to a desktop entry", "notes.txt", std::nullopt},
        {"page's name on a link to a program", "chapter.htm", std::nullopt},
        {"link to a device", "zero.txt", std::nullopt},
        {"link to nothing", "dangling.txt", std::nullopt},
        {"pipe", "pipe.txt", std::nullopt},
        {"missing file", "nothing.htm", std::nullopt},
        {"anchor", "#top", std::nullopt},
        {"script scheme", "javascript:alert(1)", std::nullopt},
        {"other scheme", "smb:\\\\host\\share", std::nullopt},
        {"data scheme", "data:text/html,<b>x</b>", std::nullopt},
        {"drive letter path", "D:\\Book\\info.htm", std::nullopt},
        {"web address without a host", "http:", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // Two optionals are equal when both are empty or both hold the same URL, so an empty QUrl
    // would not pass for a refusal.
    for (const auto& c : cases)
        EXPECT_EQ(shellTarget(c.dosPath, root), c.target) << c.name;
}
