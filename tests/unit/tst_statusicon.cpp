#include "Engine/SleepManager.h"
#include "SessionRig.h"
#include "Tray/StatusIcon.h"
#include "Tray/TrayClickRouter.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {
// The colour of the most opaque pixel.
QColor inkOf(const QImage &image)
{
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > best.alpha())
                best = image.pixelColor(x, y);
    return best;
}

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
           && std::abs(a.blue() - b.blue()) <= 2;
}

struct Rig : SessionRig
{
    explicit Rig(bool reduceMotion = false) : SessionRig(false)
    {
        icon = std::make_unique<StatusIcon>(*sleep, clock);
        icon->setReduceMotion(reduceMotion);
        QObject::connect(sleep.get(), &SleepManager::isActiveChanged, icon.get(), &StatusIcon::refresh);
    }
    std::unique_ptr<StatusIcon> icon;
};
} // namespace

class StatusIconTest : public QObject
{
    Q_OBJECT
private slots:
    void frameIndexFollowsTheCosine_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("index");
        QTest::newRow("start") << 0.0 << 0;
        QTest::newRow("sixth") << 0.2 << 12; // (1 - cos 60°) / 2 × 47 = 11.75
        QTest::newRow("half") << 0.6 << 47;
        QTest::newRow("five sixths") << 1.0 << 12;
        QTest::newRow("next period") << 1.2 << 0;
        QTest::newRow("tenth") << 0.12 << 4; // (1 - cos 36°) / 2 × 47 = 4.49
        QTest::newRow("far later") << 120.6 << 47;
    }
    void frameIndexFollowsTheCosine()
    {
        QFETCH(double, seconds);
        QFETCH(int, index);
        QCOMPARE(StatusIcon::frameIndex(seconds), index);
    }

    void framesShrinkToEightyPercent()
    {
        QCOMPARE(StatusIcon::frameScale(0), 1.0);
        QCOMPARE(StatusIcon::frameScale(47), 0.8);
        // A smaller frame covers fewer pixels.
        auto inked = [](const QImage &image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    n += qAlpha(image.pixel(x, y)) > 128;
            return n;
        };
        const QImage full = StatusIcon::drawSnowflake(Qt::black, 1.0);
        const QImage small = StatusIcon::drawSnowflake(Qt::black, 0.8);
        QCOMPARE(full.size(), QSize(22, 22));
        QVERIFY(inked(small) < inked(full));
        QVERIFY(inked(small) > 0);
    }

    void sessionBreathesAndIdleIsStill()
    {
        Rig rig;
        QVERIFY(rig.icon->imageIsMask());
        // The status line goes with the tool tip, for assistive technology.
        QCOMPARE(rig.icon->toolTip(), QStringLiteral("Quillmoth\n") + rig.sleep->statusDescription(rig.clock.now()));
        QSignalSpy images(rig.icon.get(), &StatusIcon::imageChanged);

        rig.sleep->activate(600);
        QCOMPARE(rig.icon->shownFrame(), 0);
        QVERIFY(!rig.icon->imageIsMask());
        // The status line follows on a second line.
        QCOMPARE(rig.icon->toolTip(), QStringLiteral("Quillmoth is keeping the computer awake\n")
                                          + rig.sleep->statusDescription(rig.clock.now()));
        QVERIFY(rig.icon->toolTip().contains(QStringLiteral("\nAwake until ")));
        QVERIFY(rig.icon->isPulsing());
        QVERIFY(near(inkOf(rig.icon->image()), StatusIcon::menuBarYellow(false)));

        // Each period passes through several sizes, shrinking then growing: it breathes rather
        // than blinks between two. One picture per change.
        QList<int> seen;
        for (int i = 0; i < 8; ++i) {
            rig.clock.advance(StatusIcon::pulseTick);
            seen << rig.icon->shownFrame();
        }
        for (const QList<int> &period : {seen.mid(0, 4), seen.mid(4)}) {
            QVERIFY2(QSet<int>(period.begin(), period.end()).size() >= 3, qPrintable(QDebug::toString(seen)));
            QCOMPARE(period.at(1), StatusIcon::frameCount - 1); // 80 % half a period in
            QCOMPARE(period.at(3), 0);                          // back to full size
        }
        QCOMPARE(images.count(), 9);

        rig.sleep->deactivate(SleepManager::EndReason::user());
        QVERIFY(rig.icon->imageIsMask());
        QVERIFY(!rig.icon->isPulsing());
        QCOMPARE(rig.clock.pendingTimers(), 0); // nothing wakes the idle program
    }

    void reduceMotionKeepsFrameZero()
    {
        Rig rig(true);
        rig.sleep->activate(600);
        QCOMPARE(rig.icon->shownFrame(), 0);
        QVERIFY(!rig.icon->isPulsing());
        rig.clock.advance(5);
        QCOMPARE(rig.icon->shownFrame(), 0);
        // The wish changes during a session: the icon follows at once, both ways.
        rig.icon->setReduceMotion(false);
        QVERIFY(rig.icon->isPulsing());
        rig.icon->setReduceMotion(true);
        QVERIFY(!rig.icon->isPulsing());
        QCOMPARE(rig.icon->shownFrame(), 0);
    }

    void darkPanelRedrawsTheIcon()
    {
        Rig rig;
        // Idle: light on a dark panel, dark on a light one, whether or not the tray tints masks.
        QSignalSpy images(rig.icon.get(), &StatusIcon::imageChanged);
        QVERIFY(qGray(inkOf(rig.icon->image()).rgb()) < 80);
        rig.icon->setDarkPanel(true);
        QCOMPARE(images.count(), 1);
        QVERIFY(qGray(inkOf(rig.icon->image()).rgb()) > 200);

        rig.sleep->activate(600);
        QVERIFY(near(inkOf(rig.icon->image()), StatusIcon::menuBarYellow(true)));
        rig.icon->setDarkPanel(false);
        QVERIFY(near(inkOf(rig.icon->image()), StatusIcon::menuBarYellow(false)));
    }

    void clickRouting()
    {
        using B = TrayClickRouter::Button;
        using A = TrayClickRouter::Action;
        TrayClickRouter router;
        QCOMPARE(router.route(B::left, 10, false), A::openPopover);
        QCOMPARE(router.route(B::left, 10, true), A::closePopover);
        QCOMPARE(router.route(B::right, 10, false), A::showQuickMenu);
        QCOMPARE(router.route(B::right, 10, true), A::showQuickMenu);
        QCOMPARE(router.route(B::middle, 10, true), A::toggleSession);

        // The click that closed the popover (an outside click on the icon) does not reopen it.
        router.popoverClosed(20);
        QCOMPARE(router.route(B::left, 20.1, false), A::none);
        QCOMPARE(router.route(B::left, 20.5, false), A::openPopover);
        // Closing times only grow.
        router.popoverClosed(5);
        QCOMPARE(router.popoverClosedAt(), 20.0);
    }
};

QTEST_MAIN(StatusIconTest)
#include "tst_statusicon.moc"
