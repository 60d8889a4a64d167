/*
 * Checks placement of the tray popover. edgePlacement turns a click point, popover size and screen
 * rectangle into anchor edges and margins, and nearestScreen picks a screen index for a point.
 * PopoverSurface chooses a style and drives an anchoring interface. FakeEdgeAnchoring records each
 * anchoring request and counts releases, so tests can see how often a window was pinned or
 * released.
 */
#include "FakeEdgeAnchoring.h"
#include "Tray/PopoverPlacement.h"
#include "Tray/PopoverSurface.h"

#include <QTest>
#include <QWindow>

using Style = PopoverSurface::Style;

// Lets Qt::Edges serve as a QTest data column.
Q_DECLARE_METATYPE(Qt::Edges)

class PopoverSurfaceTest : public QObject
{
    Q_OBJECT
private slots:
    void edgePlacement_data()
    {
        QTest::addColumn<QPoint>("click");
        QTest::addColumn<Qt::Edges>("edges");
        QTest::addColumn<QMargins>("margins"); // left, top, right, bottom
        const Qt::Edges topLeft = Qt::TopEdge | Qt::LeftEdge;
        const Qt::Edges topRight = Qt::TopEdge | Qt::RightEdge;
        const Qt::Edges bottomLeft = Qt::BottomEdge | Qt::LeftEdge;
        const Qt::Edges bottomRight = Qt::BottomEdge | Qt::RightEdge;
        // Second screen at (1000, 0), 1000×800; popover 320×400; clicks in a panel are within
        // its thickness of the edge, so the popover sits 10 px past the panel's strip.
        QTest::newRow("top panel, left half: centred on the click")
            << QPoint(1400, 10) << topLeft << QMargins(240, 10, 0, 0);
        QTest::newRow("top panel, right half: measured from the right")
            << QPoint(1700, 10) << topRight << QMargins(0, 10, 140, 0);
        // 5 px from the right edge minus 160 would be negative, so the margin is clamped to 0.
        QTest::newRow("top-right corner: kept on screen") << QPoint(1995, 2) << topRight << QMargins(0, 10, 0, 0);
        QTest::newRow("top-left corner: kept on screen") << QPoint(1003, 5) << topLeft << QMargins(0, 10, 0, 0);
        // 300 into the screen minus 160 gives 140, anchored to the bottom edge.
        QTest::newRow("bottom panel: above it") << QPoint(1300, 799) << bottomLeft << QMargins(140, 0, 0, 10);
        QTest::newRow("left panel: beside it, centred on the click")
            << QPoint(1010, 300) << topLeft << QMargins(10, 100, 0, 0);
        QTest::newRow("right panel, lower half: from the bottom")
            << QPoint(1990, 600) << bottomRight << QMargins(0, 0, 10, 0);
        // No panel at the edge (a tray in a panel floating mid-screen): just past the click.
        QTest::newRow("click further in: past the click") << QPoint(1400, 100) << topLeft << QMargins(240, 111, 0, 0);
        QTest::newRow("click far in near the bottom: on screen")
            << QPoint(1400, 402) << bottomLeft << QMargins(240, 0, 0, 400);
    }
    void edgePlacement()
    {
        QFETCH(QPoint, click);
        QFETCH(Qt::Edges, edges);
        QFETCH(QMargins, margins);
        const EdgePlacement placed = ::edgePlacement(click, QSize(320, 400), QRect(1000, 0, 1000, 800));
        QCOMPARE(placed.edges, edges);
        QCOMPARE(placed.margins, margins);
    }

    void popoverLargerThanTheScreenStartsAtItsCorner()
    {
        // A 1200×900 popover exceeds the 1000×800 screen on both axes, so every margin is 0.
        const EdgePlacement placed = ::edgePlacement(QPoint(400, 795), QSize(1200, 900), QRect(0, 0, 1000, 800));
        QCOMPARE(placed.edges, Qt::BottomEdge | Qt::LeftEdge);
        QCOMPARE(placed.margins, QMargins(0, 0, 0, 0));
    }

    void nearestScreen()
    {
        const QList<QRect> screens{QRect(0, 0, 1000, 800), QRect(1000, 0, 1920, 1080)};
        // (1500, 900) lies inside the second screen, which is 1080 tall.
        QCOMPARE(::nearestScreen(screens, QPoint(1500, 900)), 1);
        QCOMPARE(::nearestScreen(screens, QPoint(999, 10)), 0);
        // A bottom panel reporting the row just below its screen.
        QCOMPARE(::nearestScreen(screens, QPoint(400, 800)), 0);
        QCOMPARE(::nearestScreen({}, QPoint(1, 1)), -1);
    }

    // Pinned only on Wayland, with a click point, a screen and a compositor that offers it.
    void style_data()
    {
        QTest::addColumn<bool>("onWayland");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("withAnchoring");
        QTest::addColumn<bool>("withClick");
        QTest::addColumn<Style>("style");
        QTest::newRow("X11") << false << true << true << true << Style::placed;
        QTest::newRow("Wayland, pinned surfaces, click") << true << true << true << true << Style::anchored;
        QTest::newRow("Wayland, no click point") << true << true << true << false << Style::floating;
        QTest::newRow("Wayland, compositor without them") << true << false << true << true << Style::floating;
        QTest::newRow("Wayland, build without them") << true << true << false << true << Style::floating;
    }
    void style()
    {
        QFETCH(bool, onWayland);
        QFETCH(bool, offered);
        QFETCH(bool, withAnchoring);
        QFETCH(bool, withClick);
        QFETCH(Style, style);
        FakeEdgeAnchoring anchoring;
        anchoring.offered = offered;
        // A null anchoring pointer models a build without pinned surfaces.
        PopoverSurface surface(onWayland, withAnchoring ? &anchoring : nullptr);
        QWindow window;
        window.resize(320, 400);
        const auto click = withClick ? std::optional<QPoint>(QPoint(500, 10)) : std::nullopt;
        QCOMPARE(surface.prepare(window, click, QRect(0, 0, 1000, 800)), style);
        // Only the anchored style pins the window, once, and a first prepare releases nothing.
        QCOMPARE(anchoring.anchored.size(), style == Style::anchored ? 1 : 0);
        QCOMPARE(anchoring.releases, 0);
    }

    // A pinned window follows its size, and goes back to an ordinary window (once) when opened
    // without a click point.
    void pinnedWindowFollowsSizeAndIsReleased()
    {
        FakeEdgeAnchoring anchoring;
        PopoverSurface surface(true, &anchoring);
        QWindow window;
        window.resize(320, 400);
        const QRect screen(0, 0, 1000, 800);
        // A click at (990, 790) sits near the bottom right, so the popover is anchored 10 px above
        // the bottom.
        QCOMPARE(surface.prepare(window, QPoint(990, 790), screen), Style::anchored);
        QCOMPARE(anchoring.anchored.last().margins, QMargins(0, 0, 0, 10));
        window.resize(320, 900); // taller than the screen: from its top
        surface.resized(window);
        // resized re-anchors the pinned window with new margins.
        QCOMPARE(anchoring.anchored.size(), 2);
        QCOMPARE(anchoring.anchored.last().margins, QMargins(0, 0, 0, 0));

        QCOMPARE(surface.prepare(window, std::nullopt, screen), Style::floating);
        // The second floating prepare makes no further release.
        QCOMPARE(surface.prepare(window, std::nullopt, screen), Style::floating);
        QCOMPARE(anchoring.releases, 1);
        surface.resized(window); // a floating window is left to the compositor
        QCOMPARE(anchoring.anchored.size(), 2);
    }
};

QTEST_MAIN(PopoverSurfaceTest)
#include "tst_popoversurface.moc"
