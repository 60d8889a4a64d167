#include "Lock/Blur.h"
#include "Platform/Linux/Desktop/DesktopPictures.h"
#include "TestBuses.h" // waitUntil

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString data = QStringLiteral(QUILLMOTH_TEST_DATA_DIR "/desktop-pictures/");
QUrl pic(const QString &path) { return QUrl::fromLocalFile(path); }
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}
} // namespace

class DesktopPicturesTest : public QObject
{
    Q_OBJECT
    QTemporaryDir config_;

    QString keyfile() const { return config_.filePath(QStringLiteral("glib-2.0/settings/keyfile")); }

private slots:
    void initTestCase()
    {
        QVERIFY(config_.isValid());
        // GSettings reads a keyfile in our temporary config folder instead of the user's dconf.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    // GNOME: the light or dark picture as the interface style says; "none" means no picture.
    void gnome()
    {
        QVERIFY(writeFile(keyfile(), "[org/gnome/desktop/background]\n"
                                     "picture-uri='file:///pictures/light.jpg'\n"
                                     "picture-uri-dark='file:///pictures/dark.jpg'\n"));
        DesktopPictures pictures({QStringLiteral("ubuntu:GNOME"), config_.path(), config_.path()});
        const QStringList screens{QStringLiteral("eDP-1"), QStringLiteral("DP-2")};
        QCOMPARE(pictures.pictures(screens), (QList<QUrl>{pic("/pictures/light.jpg"), pic("/pictures/light.jpg")}));

        // The settings backend notices the file changing (through the event loop).
        QVERIFY(writeFile(keyfile(), "[org/gnome/desktop/background]\n"
                                     "picture-uri='file:///pictures/light.jpg'\n"
                                     "picture-uri-dark='file:///pictures/dark.jpg'\n"
                                     "[org/gnome/desktop/interface]\n"
                                     "color-scheme='prefer-dark'\n"));
        QVERIFY(waitUntil([&] { return DesktopPictures::gnome().value(0) == pic("/pictures/dark.jpg"); }));

        QVERIFY(writeFile(keyfile(), "[org/gnome/desktop/background]\n"
                                     "picture-uri='file:///pictures/light.jpg'\n"
                                     "picture-options='none'\n"));
        QVERIFY(waitUntil([&] { return DesktopPictures::gnome().value(0).isEmpty(); }));
        // No picture from GNOME, and no ~/.fehbg to fall back on.
        QCOMPARE(pictures.pictures(screens), (QList<QUrl>{QUrl(), QUrl()}));

        QVERIFY(writeFile(keyfile(), "[org/gnome/desktop/background]\n"
                                     "picture-uri='file:///usr/share/backgrounds/gnome/adwaita-timed.xml'\n"));
        QVERIFY(waitUntil([&] { return DesktopPictures::gnome().value(0).isEmpty(); }));
    }

    // Plasma: each screen's desktop containment in the current activity; a wallpaper package
    // gives its largest picture; a screen with a plain colour has none.
    // GNOME's XML background lists: Debian's default is a static picture in several sizes; a
    // slideshow shows the slide of the moment, counted from its start time, round and round.
    void gnomeXmlPicture_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("picture");
        const QByteArray sizes = R"(<background><static><duration>8640000.0</duration><file>
            <size width="1024" height="768">/w/1024x768.svg</size>
            <size width="1920" height="1080">/w/1920x1080.svg</size>
            <size width="3840" height="2160">/w/3840x2160.svg</size>
            </file></static></background>)";
        const QDateTime any(QDate(2026, 5, 1), QTime(12, 0));
        QTest::newRow("sizes: nearest the display") << sizes << any << QStringLiteral("/w/1920x1080.svg");
        const QByteArray show = R"(<background>
            <starttime><year>2026</year><month>5</month><day>1</day><hour>0</hour><minute>0</minute><second>0</second></starttime>
            <static><duration>100</duration><file>/s/a.jpg</file></static>
            <transition type="overlay"><duration>10</duration><from>/s/a.jpg</from><to>/s/b.jpg</to></transition>
            <static><duration>100</duration><file>/s/b.jpg</file></static>
            </background>)";
        const QDateTime start(QDate(2026, 5, 1), QTime(0, 0));
        QTest::newRow("slideshow: first slide") << show << start.addSecs(50) << QStringLiteral("/s/a.jpg");
        QTest::newRow("slideshow: late in a transition") << show << start.addSecs(107) << QStringLiteral("/s/b.jpg");
        QTest::newRow("slideshow: second slide") << show << start.addSecs(150) << QStringLiteral("/s/b.jpg");
        QTest::newRow("slideshow: round again") << show << start.addSecs(210 * 3 + 20) << QStringLiteral("/s/a.jpg");
        QTest::newRow("not a list") << QByteArray("<background><static>") << any << QString();
    }
    void gnomeXmlPicture()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QDateTime, now);
        QFETCH(QString, picture);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bg.xml"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(xml);
        f.close();
        const QUrl url = DesktopPictures::gnomeXmlPicture(path, QSize(1920, 1200), now);
        QCOMPARE(url.isEmpty() ? QString() : url.toLocalFile(), picture);
    }

    // Debian's default GNOME background (desktop-base): a list of SVG sizes; the size of the
    // display is taken, and the SVG is drawn at the size asked for.
    void debianDefaultBackground()
    {
        const QString list = QStringLiteral("/usr/share/images/desktop-base/desktop-background.xml");
        QVERIFY2(QFile::exists(list), "desktop-base is not installed");
        const QUrl url = DesktopPictures::gnomeXmlPicture(list, QSize(1280, 800), QDateTime::currentDateTime());
        QVERIFY2(url.toLocalFile().endsWith(QStringLiteral("/1280x800.svg")), qPrintable(url.toString()));
        const QImage picture = Blur::thumbnail(url.toLocalFile(), 640);
        QCOMPARE(picture.size(), QSize(640, 400));
    }

    void kde()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("Next"));
        for (const char *name : {"1920x1080.jpg", "5120x2880.png", "1280x1024.jpg"})
            QVERIFY(writeFile(package + QStringLiteral("/contents/images/") + QLatin1String(name), "x"));
        QFile in(data + QStringLiteral("plasma-org.kde.plasma.desktop-appletsrc"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QString appletsrc = dir.filePath(QStringLiteral("appletsrc"));
        QVERIFY(writeFile(appletsrc, in.readAll().replace("@PACKAGE@", package.toUtf8())));

        const QList<QUrl> urls = DesktopPictures::kde(appletsrc, data + QStringLiteral("kactivitymanagerdrc"), 3);
        QCOMPARE(urls, (QList<QUrl>{pic("/pictures/screen0.jpg"),
                                    pic(package + QStringLiteral("/contents/images/5120x2880.png")), QUrl()}));
        // Without the activity file, the first desktop of the screen.
        QCOMPARE(DesktopPictures::kde(appletsrc, dir.filePath(QStringLiteral("none")), 1).value(0),
                 pic("/pictures/other-activity.jpg"));
    }

    // Xfce: the monitor's own name (spaces removed), else its index, else the default picture.
    void xfce()
    {
        const QStringList screens{QStringLiteral("Built-in Display"), QStringLiteral("HDMI-1"), QStringLiteral("DP-3"),
                                  QStringLiteral("DP-4")};
        const QList<QUrl> urls = DesktopPictures::xfce(data + QStringLiteral("xfce4-desktop.xml"), screens);
        QCOMPARE(urls, (QList<QUrl>{pic("/pictures/built in & co.png"), pic("/pictures/hdmi-ws0.jpg"),
                                    pic("/pictures/third.jpg"), pic("/usr/share/backgrounds/xfce/xfce-shapes.svg")}));
    }

    // feh: the i-th file on the i-th screen, the last one repeated; quoting as feh writes it.
    void feh()
    {
        const QString fehbg = data + QStringLiteral("fehbg");
        QCOMPARE(
            DesktopPictures::feh(fehbg, 3),
            (QList<QUrl>{pic("/pictures/left.jpg"), pic("/pictures/it's right.jpg"), pic("/pictures/it's right.jpg")}));
        QCOMPARE(DesktopPictures::feh(data + QStringLiteral("missing"), 2), (QList<QUrl>{QUrl(), QUrl()}));

        // Any other desktop falls back to ~/.fehbg.
        QTemporaryDir home;
        QVERIFY(QFile::copy(fehbg, home.filePath(QStringLiteral(".fehbg"))));
        DesktopPictures pictures({QStringLiteral("i3"), home.path(), home.filePath(QStringLiteral(".config"))});
        QCOMPARE(pictures.pictures({QStringLiteral("X")}), QList<QUrl>{pic("/pictures/left.jpg")});
    }
};

QTEST_GUILESS_MAIN(DesktopPicturesTest)
#include "tst_desktoppictures.moc"
