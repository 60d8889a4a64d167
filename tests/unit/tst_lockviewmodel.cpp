/*
 * Checks LockViewModel, the state a lock screen view reads: the password hint, the wrong look and
 * shakes, the note, the fingerprint badge, the backdrop, the clock and the footer. Rig builds a
 * SleepManager over fake lid and power controls and locks a ScreenLock with a cover. It then
 * creates the model over that locked screen, with an optional fingerprint sensor and a Wallpapers
 * loader whose image loads block on a semaphore. Tests call submit, appear and disappear, answer
 * the fake password and sensor requests, and advance the manual clock to step through delays and
 * animations.
 */
#include "Engine/Prefs.h"
#include "Engine/SleepManager.h"
#include "FakeBiometrics.h"
#include "FakeLidControl.h"
#include "FakeLock.h"
#include "FakePowerManagement.h"
#include "Lock/DesktopPictureLookup.h"
#include "Lock/LockViewModel.h"
#include "Lock/ScreenLock.h"
#include "Lock/TouchIDUnlock.h"
#include "Lock/Wallpapers.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

namespace {
using A = Biometrics::Availability;
using O = Biometrics::Outcome;

// Returns one entry per screen name, all equal to url. Until url is set the entries are
// default-constructed, which the backdrop test uses as the case of no picture.
class OnePicture : public DesktopPictureLookup
{
public:
    QUrl url;
    QList<QUrl> pictures(const QStringList &screens) override { return QList<QUrl>(screens.size(), url); }
};

struct Rig
{
    explicit Rig(bool prompt = true, bool withSensor = true)
    {
        Prefs::registerIn(settings);
        sleep = std::make_unique<SleepManager>(lid, settings, power, clock);
        lid.drain();
        lock.setCover(&cover);
        lock.lock();
        LockViewModel::Inputs in{.lock = lock, .sleep = *sleep, .settings = settings, .clock = clock};
        // A null sensor stands for a machine without one, so no fingerprint round can start.
        in.biometrics = withSensor ? &sensor : nullptr;
        in.screen = QStringLiteral("DP-1");
        in.userName = QStringLiteral("Ada Lovelace");
        // showsPrompt false models a display that shows the lock screen without the password
        // prompt.
        in.showsPrompt = prompt;
        in.wallpapers = &wallpapers;
        model = std::make_unique<LockViewModel>(in);
    }
    void wrongPassword()
    {
        // submit starts a check and the fake then answers false, so each call counts as one failed
        // attempt.
        QVERIFY(model->submit(QStringLiteral("wrong")));
        password.answer(false);
    }
    // The prompt shows and the sensor is ready and listening.
    void listen()
    {
        // appear starts the fingerprint round, the sensor reports it is available, and the clock
        // passes TouchIDUnlock::startDelay so verification begins.
        model->appear();
        sensor.answerPrepare(A::Available);
        clock.advance(TouchIDUnlock::startDelay);
    }

    ManualClock clock{QDateTime(QDate(2026, 3, 10), QTime(9, 41, 30))};
    MemorySettingsStore settings;
    FakeLidControl lid;
    FakePowerManagement power;
    std::unique_ptr<SleepManager> sleep;
    FakePasswordCheck password;
    FakeCover cover;
    ScreenLock lock{password, clock};
    FakeBiometrics sensor;
    OnePicture pictures;
    // Each image load waits on gate, so the test can observe Loading first. Each release lets one
    // load finish.
    QSemaphore gate{0};
    Wallpapers wallpapers{pictures, [] { return QStringList{QStringLiteral("DP-1")}; },
                          [this](const QString &path) {
                              gate.acquire();
                              // A path containing "bad" yields a null image, which drives the
                              // Unavailable case.
                              if (path.contains(QLatin1String("bad")))
                                  return QImage();
                              QImage image(8, 8, QImage::Format_RGB32);
                              image.fill(Qt::blue);
                              return image;
                          }};
    std::unique_ptr<LockViewModel> model;
};
} // namespace

class LockViewModelTest : public QObject
{
    Q_OBJECT
private slots:
    // The hint after each wrong password, during the check, its delay and after; shakes follow
    // every wrong password unless motion is reduced, and the red look stays either way.
    void wrongPasswords_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    // For n from 1 to 3, the hint during the check is plain for the first two failures and asks to
    // wait on the third. The hint holds until just before delayAfterFailure(n), then the check
    // ends, the hint returns to plain and focus is requested once more. Shakes count the failures
    // unless motion is reduced, when they stay at 0.
    void wrongPasswords()
    {
        QFETCH(bool, reduceMotion);
        Rig r(true, false);
        r.model->setReduceMotion(reduceMotion);
        QSignalSpy focus(r.model.get(), &LockViewModel::focusRequested);
        QCOMPARE(r.model->hint(), QStringLiteral("Enter your password to unlock"));
        QVERIFY(!r.model->wrong());

        const QString plain = QStringLiteral("Wrong password");
        const QString wait = QStringLiteral("Wrong password. Wait a moment");
        const QString during[] = {plain, plain, wait};
        for (int n = 1; n <= 3; ++n) {
            r.wrongPassword();
            QVERIFY(r.model->checking());
            QVERIFY(r.model->wrong());
            QCOMPARE(r.model->hint(), during[n - 1]);
            QCOMPARE(r.model->shakes(), reduceMotion ? 0 : n);
            // Stopping 0.01 s short shows the delay is not over early; the next 0.01 s ends it
            // exactly.
            r.clock.advance(ScreenLock::delayAfterFailure(n) - 0.01);
            QCOMPARE(r.model->hint(), during[n - 1]);
            r.clock.advance(0.01);
            QVERIFY(!r.model->checking());
            QCOMPARE(r.model->hint(), plain);
            QCOMPARE(focus.size(), n); // the field gets the keyboard back after every check
        }
        // A right password after all: unlocks, and the view's "wrong" never goes back.
        QVERIFY(r.model->submit(QStringLiteral("right")));
        r.password.answer(true);
        QVERIFY(!r.lock.isLocked());
        QVERIFY(r.model->wrong());
    }

    // A view made while the delay after a wrong password runs (the program was restarted while
    // locked, or the displays changed) says why typing is not taken yet; then it asks again.
    void viewMadeDuringTheDelay()
    {
        Rig r(true, false);
        // After resumeFailures the lock is inside its wait. A model made now shows the wait hint
        // and refuses submit, and after 3 more seconds it takes the password.
        r.lock.resumeFailures(5, 1);
        LockViewModel::Inputs in{.lock = r.lock, .sleep = *r.sleep, .settings = r.settings, .clock = r.clock};
        in.showsPrompt = true;
        LockViewModel fresh(in);
        QCOMPARE(fresh.hint(), QStringLiteral("Wrong password. Wait a moment"));
        QVERIFY(!fresh.submit(QStringLiteral("right")));
        r.clock.advance(3);
        QCOMPARE(fresh.hint(), QStringLiteral("Wrong password"));
        QVERIFY(fresh.submit(QStringLiteral("right")));
    }

    void submitOnlyWhatCanBeChecked()
    {
        Rig r(true, false);
        // An empty password is refused, and so is one longer than maxPasswordLength. A second
        // submit during a running check is refused too, so only "first" reaches the check.
        QVERIFY(!r.model->submit(QString()));
        QVERIFY(!r.model->submit(QString(LockViewModel::maxPasswordLength + 1, u'x'))); // longer than the field
        QVERIFY(r.model->submit(QStringLiteral("first")));
        QVERIFY(!r.model->submit(QStringLiteral("second"))); // a check runs
        QCOMPARE(r.password.checked, QStringList{QStringLiteral("first")});
    }

    void noteAsTheStickerShowsIt_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        // 59 a's followed by b, so the last kept character is easy to tell from the cut-off tail.
        const QString sixty = QStringLiteral("a").repeated(59) + u'b';
        QTest::newRow("none") << QString() << QString();
        QTest::newRow("white space only") << QStringLiteral("  \n\t ") << QString();
        QTest::newRow("trimmed") << QStringLiteral("  back at 3 \n") << QStringLiteral("back at 3");
        // The leading space is trimmed first, then the first 60 characters are kept and "cdef" is
        // dropped.
        QTest::newRow("first 60 kept") << (QStringLiteral(" ") + sixty + QStringLiteral("cdef")) << sixty;
        // Cutting at 60 keeps 58 a's and two spaces, and the second trim removes the spaces.
        QTest::newRow("trimmed again after the cut")
            << (QStringLiteral("a").repeated(58) + QStringLiteral("  xyz")) << QStringLiteral("a").repeated(58);
        // Each emoji sequence counts as one character, so 61 become 60.
        QTest::newRow("emoji count as one")
            << (QStringLiteral("👩‍💻").repeated(61)) << QStringLiteral("👩‍💻").repeated(60);
    }
    void noteAsTheStickerShowsIt()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Rig r(false);
        QSignalSpy changed(r.model.get(), &LockViewModel::noteTextChanged);
        r.settings.setString(Prefs::lockScreenNote, stored);
        QCOMPARE(r.model->noteText(), shown);
        // noteTextChanged fires once when the shown note changes and not at all when it stays
        // empty.
        QCOMPARE(changed.size(), shown.isEmpty() ? 0 : 1);
    }

    // Badge and hint follow the fingerprint model: listening, a missed finger (red flash for
    // 0.6 s and a shake), then a match that unlocks 0.35 s later.
    void fingerprint_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void fingerprint()
    {
        QFETCH(bool, reduceMotion);
        Rig r;
        r.model->setReduceMotion(reduceMotion);
        // Before the sensor listens the badge reads Locked; while verifying it reads Fingerprint.
        QCOMPARE(r.model->badgeLabel(), QStringLiteral("Locked"));
        r.listen();
        QVERIFY(r.sensor.verifying());
        QVERIFY(r.model->showsFingerprint());
        QCOMPARE(r.model->badgeLabel(), QStringLiteral("Fingerprint"));
        QCOMPARE(r.model->hint(), QStringLiteral("Scan your finger or enter your password"));

        r.clock.advance(1);
        r.sensor.rejectFinger();
        // A rejected finger counts as a miss only after rejectSettle has passed.
        r.clock.advance(TouchIDUnlock::rejectSettle);
        QCOMPARE(r.model->touchID()->misses(), 1);
        QVERIFY(r.model->missFlash());
        QCOMPARE(r.model->badgeShakes(), reduceMotion ? 0 : 1);
        QCOMPARE(r.model->hint(), QStringLiteral("Fingerprint not recognised. Try again"));
        // The red flash lasts exactly missFlashHold seconds.
        r.clock.advance(LockViewModel::missFlashHold - 0.01);
        QVERIFY(r.model->missFlash());
        r.clock.advance(0.01);
        QVERIFY(!r.model->missFlash());

        // A wrong password outranks the fingerprint hints.
        r.wrongPassword();
        QCOMPARE(r.model->hint(), QStringLiteral("Wrong password"));
        r.clock.advance(1);

        // A match marks success and the Unlocked badge at once, but ScreenLock unlocks only after
        // successDelay.
        r.sensor.answerVerify(O::Matched);
        QVERIFY(r.model->succeeded());
        QCOMPARE(r.model->badgeLabel(), QStringLiteral("Unlocked"));
        QVERIFY(r.lock.isLocked());
        r.clock.advance(TouchIDUnlock::successDelay);
        QVERIFY(!r.lock.isLocked());
    }

    // No sensor, or a display without the prompt: a padlock and the password hint, and no
    // fingerprint round is started.
    void withoutFingerprint()
    {
        Rig noSensor(true, false);
        noSensor.model->appear();
        // Without a sensor no TouchIDUnlock exists.
        QVERIFY(!noSensor.model->touchID());
        QVERIFY(!noSensor.model->showsFingerprint());

        Rig other(false);
        other.model->appear();
        QVERIFY(!other.model->touchID());
        // Without the prompt the sensor is never called and the footer stays empty.
        QVERIFY(other.sensor.calls.isEmpty());
        QVERIFY(other.model->footerText().isEmpty());

        // The prompt leaves the screen: the sensor is handed back.
        Rig key;
        key.listen();
        key.model->disappear();
        QCOMPARE(key.sensor.calls.last(), QStringLiteral("release"));
    }

    void backdrop()
    {
        using S = LockViewModel::BackdropState;
        Rig none(false);
        QCOMPARE(none.model->backdropState(), S::Unavailable); // no picture at all

        Rig r(false);
        r.pictures.url = QUrl::fromLocalFile(QStringLiteral("/pictures/one.jpg"));
        // prepare starts a load that waits on gate, so the state is Loading and there is no source
        // yet.
        r.wallpapers.prepare();
        QCOMPARE(r.model->backdropState(), S::Loading);
        QVERIFY(r.model->backdropSource().isEmpty());
        // The load finishes while the test continues, so QTRY_COMPARE processes events until the
        // state becomes Ready.
        r.gate.release();
        QTRY_COMPARE(r.model->backdropState(), S::Ready);
        const QUrl first = r.model->backdropSource();
        QVERIFY(first.toString().startsWith(QLatin1String("image://wallpaper/DP-1/")));

        // A new picture gets a new source, so the view asks for it again.
        r.pictures.url = QUrl::fromLocalFile(QStringLiteral("/pictures/two.jpg"));
        r.wallpapers.prepare();
        r.gate.release();
        QTRY_COMPARE(r.model->backdropState(), S::Ready);
        QVERIFY(r.model->backdropSource() != first);

        r.pictures.url = QUrl::fromLocalFile(QStringLiteral("/pictures/bad.jpg"));
        r.wallpapers.prepare();
        r.gate.release();
        // The bad path loads a null image, so the backdrop becomes Unavailable.
        QTRY_COMPARE(r.model->backdropState(), S::Unavailable);
    }

    // The clock moves on the minute boundary, and the status line with it.
    void clockAndFooter()
    {
        Rig r;
        QSignalSpy ticks(r.model.get(), &LockViewModel::nowChanged);
        const QString before = r.model->timeText();
        QCOMPARE(r.model->footerText(), QStringLiteral("Off. The computer sleeps as usual"));
        QVERIFY(!r.model->sessionActive());
        // The clock starts at 9:41:30, so the next minute is 30 seconds away: 29.9 s gives no
        // tick, 0.1 s more gives the first, and 60 s more the second.
        r.clock.advance(29.9);
        QCOMPARE(ticks.size(), 0);
        r.clock.advance(0.1);
        QCOMPARE(ticks.size(), 1);
        QVERIFY(r.model->timeText() != before);
        r.clock.advance(60);
        QCOMPARE(ticks.size(), 2);

        // An hour-long session switches the footer to its end time.
        r.sleep->activate(3600.0);
        QVERIFY(r.model->sessionActive());
        QVERIFY(r.model->footerText().startsWith(QLatin1String("Awake until ")));
    }

    void dateLine_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en_US") << "en_US"
                               << "Wednesday, December 16";
        QTest::newRow("en_GB") << "en_GB"
                               << "Wednesday, 16 December";
        QTest::newRow("de_DE") << "de_DE"
                               << "Mittwoch, 16. Dezember";
        QTest::newRow("fr_FR") << "fr_FR"
                               << "mercredi 16 décembre";
    }
    void dateLine()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const QDateTime when(QDate(2026, 12, 16), QTime(12, 0));
        // dateLine uses the given locale for word order and names, and the year is left out.
        QCOMPARE(LockViewModel::dateLine(when, QLocale(locale)), expected);
    }

    void timeLineHasNoSeconds_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("C") << "C"
                           << "15:42";
        QTest::newRow("en_US") << "en_US"
                               << "3:42 PM";
        QTest::newRow("de_DE") << "de_DE"
                               << "15:42";
    }
    void timeLineHasNoSeconds()
    {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The 19 seconds must not appear in the text.
        const QDateTime when(QDate(2026, 12, 16), QTime(15, 42, 19));
        const QString text = LockViewModel::timeLine(when, QLocale(locale));
        QCOMPARE(QString(text).replace(QChar(0x202f), u' '), expected); // some locales use a narrow space
    }
};

QTEST_GUILESS_MAIN(LockViewModelTest)
#include "tst_lockviewmodel.moc"
