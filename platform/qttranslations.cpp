#include "platform/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ortavina {
namespace {

// A Russian desktop writes its OK button in Cyrillic ("ОК"); Qt's Russian catalogue keeps it
// Latin.
class CyrillicOk final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(source, "OK") == 0)
            return QStringLiteral("ОК");
        return {};
    }
};

} // namespace

QTranslator* installQtTranslations(QCoreApplication& app, const QLocale& locale) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    if (locale.language() == QLocale::Russian) // goes with the catalogue, asked before it
        QCoreApplication::installTranslator(new CyrillicOk(translator));
    return translator;
}

} // namespace ortavina
