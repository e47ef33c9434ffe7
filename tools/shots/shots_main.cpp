// Shows the program's windows one after the other on the screen it runs on and writes a
// screenshot of each into a folder: the pictures of the README. Run it under Xvfb, once at each
// scale (QT_SCALE_FACTOR) and language (tools/screenshots.sh does all four):
//   xvfb-run -a -s "-screen 0 4000x2300x24" tavlora-shots --lang ru --out docs/shots
// The windows are shown with sample contents; no service is needed.
#include "Lang.h"
#include "TConfig.h"
#include "TRegistry.h"
#include "TShots.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

namespace {

QString gOut;
QString gSuffix;

} // namespace

namespace Shots {

std::vector<TScene>& Scenes()
{
    static std::vector<TScene> scenes;
    return scenes;
}

void Settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool Shoot(QWidget* window, const QString& name)
{
    Settle();
    QScreen* screen = window->screen();
    const QRect area = window->frameGeometry();
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = QDir(gOut).filePath(name + gSuffix + QStringLiteral(".png"));
    const bool ok = shot.save(file);
    qInfo().noquote() << (ok ? "wrote" : "could not write") << file << shot.size();
    return ok;
}

} // namespace Shots

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("en or ru"),
                                  QStringLiteral("code"), QStringLiteral("en"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the PNGs"),
                                 QStringLiteral("folder"), QStringLiteral("."));
    const QCommandLineOption scene(QStringLiteral("scene"),
                                   QStringLiteral("Only this scene (may be repeated)"),
                                   QStringLiteral("name"));
    parser.addOptions({lang, out, scene});
    parser.process(app);
    gOut = parser.value(out);
    QDir().mkpath(gOut);
    const qreal scale = qgetenv("QT_SCALE_FACTOR").toDouble();
    gSuffix = u'-' + parser.value(lang) + (scale >= 1.5 ? QStringLiteral("@2x") : QString());

    QTemporaryDir exe;
    QTemporaryDir documents;
    TConfig config(exe.path(), documents.path());
    config.LoadParams();
    QStringList languages;
    config.FillLanguageList(languages);
    for (const QString& item : languages)
        if (LanguageCodeOfItem(item) == parser.value(lang)) config.SelectLanguage(item);
    config.setRegCode(QStringLiteral("6f1c0e2a-1b2c-4d3e-8f40-00000000abcd"));
    Registry().Config = &config;

    const Shots::TContext context{&config, exe.path() + u'/', parser.value(lang)};
    const QStringList only = parser.values(scene);
    for (const Shots::TScene& each : Shots::Scenes())
        if (only.isEmpty() || only.contains(each.Name)) each.Run(context);
    Registry().Config = nullptr;
    return 0;
}
