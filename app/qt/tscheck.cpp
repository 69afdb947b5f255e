// Fails when a text of the programs has no finished Japanese translation:
// every (context, source) of the scan must be translated in the kept file,
// and translated to something else than itself unless it is one of the few
// names that stay as they are in Japanese.
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

struct Entry {
    QString translation;
    bool finished = false;
};

// context + '\x1f' + source -> translation
bool readTs(const QString& path, QHash<QString, Entry>& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tscheck: cannot read %s\n", qPrintable(path));
        return false;
    }
    QXmlStreamReader x(&f);
    QString context, source;
    Entry e;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("context")) context.clear();
            else if (x.name() == QLatin1String("name")) context = x.readElementText();
            else if (x.name() == QLatin1String("message")) {
                source.clear();
                e = Entry{};
            } else if (x.name() == QLatin1String("source")) source = x.readElementText();
            else if (x.name() == QLatin1String("translation")) {
                QString type = x.attributes().value(QLatin1String("type")).toString();
                e.finished = type.isEmpty();
                e.translation = x.readElementText();
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("message")) {
            out.insert(context + QChar(0x1f) + source, e);
        }
    }
    if (x.hasError()) {
        std::fprintf(stderr, "tscheck: %s: %s\n", qPrintable(path), qPrintable(x.errorString()));
        return false;
    }
    return true;
}

// Names that read the same in Japanese: a text translated to itself must be one of them.
const QSet<QString> kSameInJapanese = {
    QStringLiteral("HEX File"), QStringLiteral("EPV"), QStringLiteral("OK"),
    QStringLiteral("SIO"),      QStringLiteral("UART"), QStringLiteral("SIO+H/S"),
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: qm-tscheck SCANNED.ts KEPT.ts\n");
        return 2;
    }
    QHash<QString, Entry> scanned, kept;
    if (!readTs(QString::fromLocal8Bit(argv[1]), scanned) || !readTs(QString::fromLocal8Bit(argv[2]), kept)) return 2;
    int missing = 0;
    for (auto it = scanned.cbegin(); it != scanned.cend(); ++it) {
        auto k = kept.constFind(it.key());
        QStringList parts = it.key().split(QChar(0x1f));
        const QString& source = parts.value(1);
        if (k != kept.cend() && k->finished && !k->translation.isEmpty()) {
            if (k->translation != source || kSameInJapanese.contains(source)) continue;
            std::fprintf(stderr, "%s: [%s] \"%s\" is translated to itself\n", argv[2], qPrintable(parts.value(0)),
                         qPrintable(source));
        } else {
            std::fprintf(stderr, "%s: no Japanese translation for [%s] \"%s\"\n", argv[2], qPrintable(parts.value(0)),
                         qPrintable(source));
        }
        ++missing;
    }
    if (missing) {
        std::fprintf(stderr,
                     "%d text(s) lack their Japanese translation: run `ninja update_translations` and translate them "
                     "(a name that stays as it is belongs on the list in tscheck.cpp)\n",
                     missing);
        return 1;
    }
    return 0;
}
