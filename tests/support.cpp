#include "support.h"

#include "platform/mpvplayer.h"
#include "platform/textcodec.h"
#include "windows/playersettingsdialog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/resource.h>
#include <type_traits>

namespace ortavina::test {

namespace {

// Resolves the link to the running binary, so the answer does not depend on the current directory,
// which TempBook changes.
QString thisTestsFolder() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

// No folder is compiled in (a clone elsewhere reuses the compiled objects): isolated.sh tells
// the tree, and a test started by hand from a build folder inside it finds the tree above itself.
QString sourceDir() {
    const QString env = qEnvironmentVariable("ORTAVINA_SOURCE_DIR");
    if (!env.isEmpty())
        return env;
    // The test's own folder is looked at before any parent; cdUp() fails at the root, which ends
    // the search.
    QDir dir(thisTestsFolder());
    do {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("tests/isolated.sh"))))
            return dir.path();
    } while (dir.cdUp());
    return QDir::currentPath();
}

QString besideThisTest(const QString& name) {
    return thisTestsFolder() + u'/' + name;
}

QString sampleBook() {
    return sourceDir() + QStringLiteral("/book");
}

QString toneMp3() {
    return sourceDir() + QStringLiteral("/tests/data/tone1s.mp3");
}

long peakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A file that cannot be opened reads as empty, so a caller cannot tell it from an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Creates missing parent folders, so "mp3/a/1.mp3" can be written straight into an empty book
    // folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(bytes);
}

QByteArray cp1251(const QString& text) {
    return encodeCp1251(text);
}

// A condition that already holds returns at once, with no events processed. Otherwise events must
// run here, since queued signals from worker threads and timers are delivered only by this
// thread's event loop. pred is called many times, so it should be cheap and free of side effects.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        // Asks once more after the time is up, because the last round of events may have made the
        // condition true.
        if (clock.elapsed() > timeoutMs)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

Pactl pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    // Also false when pactl could not be started, so a machine without it gives the default exit
    // code of -1 and no output.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // The exit code of a crashed process means nothing, so -1 stands in for it.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed()};
}

std::vector<int> sinkVolumes(const QString& sink) {
    std::vector<int> volumes;
    // Takes the number between a colon and a slash, one per channel: "front-left: 65536 / 100% /
    // 0.00 dB, front-right: 32768 / 50% / -18.06 dB" gives {65536, 32768}. The percentages follow
    // a slash, not a colon, and are passed over. If pactl fails, the line is empty and so is the
    // result.
    static const QRegularExpression raw(QStringLiteral(":\\s*(\\d+)\\s*/"));
    const QString line = pactl({QStringLiteral("get-sink-volume"), sink}).out.section('\n', 0, 0);
    for (auto it = raw.globalMatch(line); it.hasNext();)
        volumes.push_back(it.next().captured(1).toInt());
    return volumes;
}

MbResult ScriptedDialogs::messageBox(QWidget*, const QString& text, const QString& caption,
                                     MbButtons buttons, MbIcon icon) {
    messages.push_back({text, caption, buttons, icon});
    const Opened opened(*this, text);
    if (answers.empty())
        return MbResult::Ok;
    // The answer leaves the queue before its action runs, so a message box opened by that action
    // gets the next answer, not this one again.
    auto [result, before] = std::move(answers.front());
    answers.pop_front();
    if (before)
        before();
    return result;
}

QString ScriptedDialogs::inputBox(QWidget*, const QString&, const QString& prompt,
                                  const QString& defaultText) {
    prompts.push_back(prompt);
    const Opened opened(*this, prompt);
    if (inputs.empty())
        return defaultText;
    QString next = inputs.front();
    inputs.pop_front();
    return next;
}

QString ScriptedDialogs::openProgramFile(QWidget*, const QString&, const QString&, const QString&) {
    ++browsed;
    if (programFiles.empty())
        return {};
    QString next = programFiles.front();
    programFiles.pop_front();
    return next;
}

int ScriptedDialogs::exec(QDialog& dialog) {
    executed.push_back(dialog.windowTitle());
    const Opened opened(*this, dialog.windowTitle());
    if (onExec)
        return onExec(dialog);
    // Without onExec no dialog is really run. One that is not a TTools returns its result straight
    // away, which is 0 (QDialog::Rejected) unless something has set it.
    if (auto* tools = qobject_cast<TTools*>(&dialog)) {
        tools->SetItemIndex(1);
        tools->BitBtn1Click();
    }
    return dialog.result();
}

QString ScriptedDialogs::chooseFolder(QWidget*, const QString&, const QString& start) {
    folderStarts.push_back(start);
    if (folders.empty())
        return {};
    QString next = folders.front();
    folders.pop_front();
    return next;
}

void ScriptedDialogs::showError(QWidget*, const QString&, const QString& message) {
    errors.push_back(message);
    const Opened opened(*this, message);
    if (whileError)
        whileError();
}

// The old directory is saved in the initialiser list, before the body leaves it.
TempBook::TempBook() : oldCwd_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

// Runs before dir_ is destroyed, so the process has left the folder by the time QTemporaryDir
// removes it. Nested TempBooks must end in reverse order for the right directory to come back.
TempBook::~TempBook() {
    QDir::setCurrent(oldCwd_);
}

QString TempBook::path(const QString& relative) const {
    return relative.isEmpty() ? dir_.path() : dir_.path() + QLatin1Char('/') + relative;
}

void TempBook::write(const QString& relative, const QByteArray& bytes) const {
    writeFile(path(relative), bytes);
}

void TempBook::startIni(const QStringList& lines) const {
    write(QStringLiteral("start.ini"), cp1251(lines.join(QStringLiteral("\r\n")) + "\r\n"));
}

// Builds the fixed 128 bytes of ID3v1: 3 + 30 + 30 + 30 + 4 + 30 + 1. Text is encoded before it is
// cut to 30, so the limit counts bytes; "one" becomes 3 bytes and 27 zeros.
QByteArray id3v1(const QString& title, const QString& artist) {
    auto field = [](const QString& text) {
        QByteArray b = cp1251(text).left(30);
        b.append(QByteArray(30 - b.size(), '\0'));
        return b;
    };
    QByteArray tag = "TAG" + field(title) + field(artist) + field(QString()) + "2026" +
                     field(QString()) + QByteArray(1, '\x65');
    return tag;
}

void TempBook::mp3(const QString& relative, std::optional<std::pair<QString, QString>> tag) const {
    QByteArray bytes = readFile(toneMp3());
    // The pair holds artist then title, while id3v1() takes the title first, hence the swap. The
    // tag goes last because readers look for it in the final 128 bytes of a file.
    if (tag)
        bytes += id3v1(tag->second, tag->first);
    write(relative, bytes);
}

// Other tests count on this layout: two files in mp3/a and one in mp3/b give the chapter numbers
// 1, 1, 2.
void TempBook::threeFragments() const {
    startIni({"three", "Три", "start.htm", "mp3"});
    pages();
    mp3("mp3/a/1.mp3", std::pair{QStringLiteral("A"), QStringLiteral("one")});
    mp3("mp3/a/2.mp3", std::pair{QStringLiteral("A"), QStringLiteral("two")});
    mp3("mp3/b/3.mp3", std::pair{QStringLiteral("B"), QStringLiteral("three")});
}

void TempBook::pages() const {
    write(QStringLiteral("start.htm"), "<html><body><p>About the book</p></body></html>");
    write(QStringLiteral("help.htm"), "<html><body><p>Help</p></body></html>");
}

MainWidgets::MainWidgets(const QWidget& form) {
    // The widget type is deduced from the member, so a widget of the right name but another class
    // is refused too. Throwing names the missing widget at once instead of leaving a null pointer
    // to crash later. A new member needs its own find() line, or it stays uninitialised.
    const auto find = [&form](auto*& widget, const char* name) {
        widget = form.findChild<std::remove_reference_t<decltype(*widget)>*>(QLatin1String(name));
        if (!widget)
            throw std::logic_error(std::string("no widget ") + name);
    };
    find(Glav, "Glav");
    find(Time, "Time");
    find(Len, "Len");
    find(Track, "Track");
    find(Vol, "Vol");
    find(ToolBar1, "ToolBar1");
    find(ToolButton1, "ToolButton1");
    find(ToolButton2, "ToolButton2");
    find(ToolButton3, "ToolButton3");
    find(ToolButton5, "ToolButton5");
    find(ToolButton8, "ToolButton8");
    find(ToolButton10, "ToolButton10");
    find(ToolButton11, "ToolButton11");
    find(ToolButton12, "ToolButton12");
    find(ToolButton15, "ToolButton15");
    find(ToolButton16, "ToolButton16");
}

FormFixture::FormFixture(std::function<std::unique_ptr<PlaybackBackend>()> makePlayer,
                         ExternalPlayerFactory makeExternal,
                         std::function<std::unique_ptr<Mixer>()> makeMixer,
                         SleepTimings sleepTimings) {
    // Set before the program is built, so any home path it reads from the registry is the
    // temporary one.
    registry.value = home.path();
    if (!makePlayer) {
        // scripted is filled in when the program calls this factory, and stays null when the test
        // passes its own. The lambdas keep this, so the fixture must outlive the program.
        makePlayer = [this] {
            auto backend = std::make_unique<ScriptedBackend>([this] { return now; });
            scripted = backend.get();
            return backend;
        };
    }
    // The seams are given by position, so this list must follow the order in which Seams takes
    // them.
    program = std::make_unique<Program>(Seams{dialogs,
                                              registry,
                                              &beeper,
                                              std::move(makePlayer),
                                              std::move(makeExternal),
                                              std::move(makeMixer),
                                              {},
                                              nullptr,
                                              &shell,
                                              [this] { return trayPresent; },
                                              QString(),
                                              [this] {
                                                  auto recording =
                                                      std::make_unique<RecordingSpeech>();
                                                  speech = recording.get();
                                                  return recording;
                                              },
                                              sleepTimings,
                                              {},
                                              [this] { return now; }});
}

// Members go in reverse order of declaration: program is destroyed before home, the dialogs, the
// registry and the other seams it refers to.
FormFixture::~FormFixture() = default;

// The clock moves first, so the tick sees the new time. The timer's handler is called directly,
// once per call however large ms is, and no event loop is needed.
void FormFixture::advance(int ms) {
    now += ms;
    playback().Timer1Timer();
}

QString FormFixture::settingsFile() {
    return session().SettingsFileName();
}

QByteArray png(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension to tell it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns the interface type, so it can be passed as it is for FormFixture's makePlayer.
std::unique_ptr<PlaybackBackend> makeMpv() {
    return std::make_unique<MpvPlayer>();
}

} // namespace ortavina::test
