/*
 * Checks, with Qt Test, how a strip window is held on the screens while dragged, how it hides to a
 * sliver at a docked edge and comes back, and where it goes once the screens or their scales
 * change. The calls are chained as in a drag: clampProposed corrects a proposed rectangle in place
 * and returns the edges it touches, and those edges go with the top-left into pollPosition. refit
 * takes the same kind of rectangle and edges with a new list of screens. No state passes from one
 * row to the next; what the tests share is the constants for the strip, the screens and the grab
 * point.
 */
#include "ticker/core/docking.h"

#include <QRect>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Many literals below follow from these two sizes: 1920 - 286 = 1634 and 1080 - 31 = 1049 are the
// right and bottom docked positions, while 2 - 286 = -284 and 2 - 31 = -29 are the left and top
// hidden ones. Changing a size means recomputing the tables.
const QSize strip(286, 31);
const QSize display(1920, 1080);

// A strip of the default size whose top-left is at (x, y).
QRect at(int x, int y, QSize size = strip)
{
    // QRect::right() is x + width - 1, so a strip at x = 1634 ends in column 1919. The tables
    // therefore reckon with x + width, here 1920.
    return {QPoint(x, y), size};
}

// Screens at 100 %, where logical and device pixels are the same.
Docking::Screen unscaled(const QRect &rect)
{
    return {rect, 1};
}

// The overload for a whole desktop keeps the order of the list, which matters because
// clampProposed reports a screen by its index.
QList<Docking::Screen> unscaled(const QList<QRect> &rects)
{
    QList<Docking::Screen> screens;
    for (const QRect &rect : rects)
        screens << unscaled(rect);
    return screens;
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data runs first and fills
// the table, then its partner runs once per row. pollOnOffsetScreen has no table and runs once.
class TestDocking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clampProposed_data();
    void clampProposed();
    void pollPosition_data();
    void pollPosition();
    void hiddenLeavesSliver_data();
    void hiddenLeavesSliver();
    void dragSequence_data();
    void dragSequence();
    void severalScreens_data();
    void severalScreens();
    void pollOnOffsetScreen();
    void refitAfterScreensChange_data();
    void refitAfterScreensChange();
    void scaledScreens_data();
    void scaledScreens();
    void refitAfterScaleChange_data();
    void refitAfterScaleChange();
    void logicalAndDevicePixels_data();
    void logicalAndDevicePixels();
    void edgeLetters_data();
    void edgeLetters();
};

void TestDocking::clampProposed_data()
{
    // The names and types here must match the QFETCH lines of the partner slot, and each row must
    // stream its values in this order. Both are looked up at run time, so a mismatch shows when
    // the test runs, not when it is compiled.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("proposed");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("edges");

    QTest::newRow("free in the middle") << strip << display << at(817, 525) << at(817, 525) << 0;
    // There is no snapping distance: one pixel of space keeps the strip free, as here at (1, 1)
    // and in the next row at (1633, 1048), where 1633 + 286 = 1919.
    QTest::newRow("one pixel off the left and top edges")
        << strip << display << at(1, 1) << at(1, 1) << 0;
    QTest::newRow("one pixel off the right and bottom edges")
        << strip << display << at(1633, 1048) << at(1633, 1048) << 0;

    // Touching is enough to dock. The rectangle comes back unchanged and the edge is reported.
    QTest::newRow("touching left")
        << strip << display << at(0, 500) << at(0, 500) << int(Edge::Left);
    QTest::newRow("touching top") << strip << display << at(817, 0) << at(817, 0) << int(Edge::Top);
    QTest::newRow("touching right")
        << strip << display << at(1634, 500) << at(1634, 500) << int(Edge::Right);
    QTest::newRow("touching bottom")
        << strip << display << at(817, 1049) << at(817, 1049) << int(Edge::Bottom);

    // Past an edge, the coordinate across that edge is corrected and the other is kept: (-50, 500)
    // becomes (0, 500). In a corner both are corrected.
    QTest::newRow("beyond left held at left")
        << strip << display << at(-50, 500) << at(0, 500) << int(Edge::Left);
    QTest::newRow("beyond top held at top")
        << strip << display << at(817, -7) << at(817, 0) << int(Edge::Top);
    QTest::newRow("beyond right held at right")
        << strip << display << at(1700, 500) << at(1634, 500) << int(Edge::Right);
    QTest::newRow("beyond bottom held at bottom")
        << strip << display << at(817, 1075) << at(817, 1049) << int(Edge::Bottom);
    QTest::newRow("beyond top-left held in the corner")
        << strip << display << at(-10, -10) << at(0, 0) << int(Edge::Left | Edge::Top);
    QTest::newRow("beyond bottom-right held in the corner")
        << strip << display << at(1900, 1100) << at(1634, 1049) << int(Edge::Right | Edge::Bottom);
    // The list holds a single screen, so a proposal far outside it is brought to the nearest edge
    // with its y of 400 intact.
    QTest::newRow("on a monitor left of the primary one pulled onto it")
        << strip << display << at(-3000, 400) << at(0, 400) << int(Edge::Left);
    // -283 is one pixel in from the hidden position -284, which is what the first small move of a
    // drag from the sliver proposes. The strip must come out whole at once, not pixel by pixel.
    QTest::newRow("drag started on the left sliver pulls the whole strip out")
        << strip << display << at(-283, 500) << at(0, 500) << int(Edge::Left);

    // With equal widths, x = 0 satisfies both edges: the left side is at 0 and the right side at 0
    // + 1920. Both flags are then expected together.
    const QSize fullWidth(1920, 31);
    QTest::newRow("as wide as the display docks left and right")
        << fullWidth << display << at(5, 500, fullWidth) << at(0, 500, fullWidth)
        << int(Edge::Left | Edge::Right);
    // A strip too wide to fit is aligned by its right side: 1920 - 2000 = -80. The left side is
    // then off the screen, so Left is not reported, even when the proposal was x = 0.
    const QSize tooWide(2000, 31);
    QTest::newRow("wider than the display docks right only")
        << tooWide << display << at(0, 500, tooWide) << at(-80, 500, tooWide) << int(Edge::Right);
    QTest::newRow("wider than the display dragged right")
        << tooWide << display << at(300, 500, tooWide) << at(-80, 500, tooWide) << int(Edge::Right);
    // The same two cases in the vertical: an exact fit gives Top and Bottom at y = 0, and a height
    // of 1200 is aligned by its bottom, 1080 - 1200 = -120, with Bottom alone.
    const QSize fullHeight(286, 1080);
    QTest::newRow("as tall as the display docks top and bottom")
        << fullHeight << display << at(500, 3, fullHeight) << at(500, 0, fullHeight)
        << int(Edge::Top | Edge::Bottom);
    const QSize tooTall(286, 1200);
    QTest::newRow("taller than the display docks bottom only")
        << tooTall << display << at(500, 0, tooTall) << at(500, -120, tooTall) << int(Edge::Bottom);
}

void TestDocking::clampProposed()
{
    QFETCH(QSize, window);
    QFETCH(QSize, screen);
    QFETCH(QRect, proposed);
    QFETCH(QRect, expected);
    QFETCH(int, edges);

    // clampProposed writes the held position into its argument, so it works on a copy and the
    // result is compared after the call.
    QRect rect = proposed;
    // The window size is not handed to clampProposed, which takes it from the rectangle. This
    // check keeps the row itself consistent.
    QCOMPARE(rect.size(), window);
    QCOMPARE(int(Docking::clampProposed(rect, {unscaled(QRect(QPoint(), screen))})), edges);
    QCOMPARE(rect, expected);
}

// One table of every case, read as a whole: longer than a function should be.
void TestDocking::pollPosition_data()
{
    // The current position is where the strip stands before the poll, shown or hidden. The edges
    // are those it was docked with, and mouseOver chooses between showing and hiding.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<int>("edges");
    QTest::addColumn<bool>("mouseOver");
    QTest::addColumn<QPoint>("expected");

    // Two pixels stay visible at 100 %. On the left that gives x = 2 - 286 = -284, on the right x
    // = 1920 - 2 = 1918. The coordinate along the edge does not change.
    QTest::newRow("left hidden") << strip << display << QPoint(0, 500) << int(Edge::Left) << false
                                 << QPoint(-284, 500);
    QTest::newRow("left shown") << strip << display << QPoint(-284, 500) << int(Edge::Left) << true
                                << QPoint(0, 500);
    QTest::newRow("top hidden") << strip << display << QPoint(817, 0) << int(Edge::Top) << false
                                << QPoint(817, -29);
    QTest::newRow("top shown") << strip << display << QPoint(817, -29) << int(Edge::Top) << true
                               << QPoint(817, 0);
    QTest::newRow("right hidden") << strip << display << QPoint(1634, 500) << int(Edge::Right)
                                  << false << QPoint(1918, 500);
    QTest::newRow("right shown") << strip << display << QPoint(1918, 500) << int(Edge::Right)
                                 << true << QPoint(1634, 500);
    QTest::newRow("bottom hidden")
        << strip << display << QPoint(817, 1049) << int(Edge::Bottom) << false << QPoint(817, 1078);
    QTest::newRow("bottom shown") << strip << display << QPoint(817, 1078) << int(Edge::Bottom)
                                  << true << QPoint(817, 1049);
    // Polling repeats, so hiding a hidden strip must give the same place again. The target follows
    // from the edge and the screen and is not a shift from the current position.
    QTest::newRow("hidden stays hidden")
        << strip << display << QPoint(-284, 500) << int(Edge::Left) << false << QPoint(-284, 500);

    // Docked in a corner, the strip hides along both axes at once, so a 2 x 2 pixel square is what
    // remains.
    QTest::newRow("top-left corner hidden")
        << strip << display << QPoint(0, 0) << int(Edge::Left | Edge::Top) << false
        << QPoint(-284, -29);
    QTest::newRow("top-left corner shown") << strip << display << QPoint(-284, -29)
                                           << int(Edge::Left | Edge::Top) << true << QPoint(0, 0);
    QTest::newRow("bottom-right corner hidden")
        << strip << display << QPoint(1634, 1049) << int(Edge::Right | Edge::Bottom) << false
        << QPoint(1918, 1078);

    // With no edges the position comes back as it is, even at (2500, 1300) outside the display.
    // Bringing a lost free strip back is left to refit.
    QTest::newRow("free strip never moves, even off the display")
        << strip << display << QPoint(2500, 1300) << 0 << false << QPoint(2500, 1300);

    // Docked on both sides, the strip can hide in one direction only, and the right edge wins over
    // the left: it hides at 1920 - 2 = 1918 and is shown at 0.
    const QSize fullWidth(1920, 31);
    QTest::newRow("as wide as the display shown at left 0")
        << fullWidth << display << QPoint(1918, 500) << int(Edge::Left | Edge::Right) << true
        << QPoint(0, 500);
    QTest::newRow("as wide as the display hidden at the right edge")
        << fullWidth << display << QPoint(0, 500) << int(Edge::Left | Edge::Right) << false
        << QPoint(1918, 500);
    // Shown, the strip returns to the right-aligned -80 that clampProposed gives for this width,
    // so dragging and polling agree.
    const QSize tooWide(2000, 31);
    QTest::newRow("wider than the display shown")
        << tooWide << display << QPoint(1918, 500) << int(Edge::Right) << true << QPoint(-80, 500);
    QTest::newRow("wider than the display hidden")
        << tooWide << display << QPoint(-80, 500) << int(Edge::Right) << false << QPoint(1918, 500);
    // For the vertical pair the bottom edge wins over the top: hidden at 1080 - 2 = 1078, shown at
    // 0. The taller strip is shown at -120.
    const QSize fullHeight(286, 1080);
    QTest::newRow("as tall as the display shown at top 0")
        << fullHeight << display << QPoint(500, 1078) << int(Edge::Top | Edge::Bottom) << true
        << QPoint(500, 0);
    QTest::newRow("as tall as the display hidden at the bottom edge")
        << fullHeight << display << QPoint(500, 0) << int(Edge::Top | Edge::Bottom) << false
        << QPoint(500, 1078);
    const QSize tooTall(286, 1200);
    QTest::newRow("taller than the display shown")
        << tooTall << display << QPoint(500, 1078) << int(Edge::Bottom) << true
        << QPoint(500, -120);
    QTest::newRow("taller than the display hidden")
        << tooTall << display << QPoint(500, -120) << int(Edge::Bottom) << false
        << QPoint(500, 1078);

    // The position is still that of the old display while the screen passed in is already the new
    // one. Right and bottom are reckoned from the new size: 1280 - 2 = 1278 hidden, 1280 - 286 =
    // 994 shown, 720 - 2 = 718 and 720 - 31 = 689.
    const QSize smaller(1280, 720);
    QTest::newRow("display shrunk while hidden at the right")
        << strip << smaller << QPoint(1918, 500) << int(Edge::Right) << false << QPoint(1278, 500);
    QTest::newRow("display shrunk while shown at the right")
        << strip << smaller << QPoint(1634, 500) << int(Edge::Right) << true << QPoint(994, 500);
    QTest::newRow("display shrunk while hidden at the bottom")
        << strip << smaller << QPoint(1500, 1078) << int(Edge::Bottom) << false
        << QPoint(1500, 718);
    QTest::newRow("display shrunk while shown at the bottom")
        << strip << smaller << QPoint(1500, 1049) << int(Edge::Bottom) << true << QPoint(1500, 689);
    // Left and top positions do not depend on the screen's size. The coordinate along the edge is
    // not corrected either: y = 900 stays although the display now ends at 720.
    QTest::newRow("display shrunk while hidden at the left")
        << strip << smaller << QPoint(-284, 900) << int(Edge::Left) << false << QPoint(-284, 900);
    QTest::newRow("display shrunk while shown at the top")
        << strip << smaller << QPoint(1800, 0) << int(Edge::Top) << true << QPoint(1800, 0);
    QTest::newRow("display grown while hidden at the right")
        << strip << QSize(2560, 1440) << QPoint(1918, 500) << int(Edge::Right) << false
        << QPoint(2558, 500);
}

void TestDocking::pollPosition()
{
    QFETCH(QSize, window);
    QFETCH(QSize, screen);
    QFETCH(QPoint, current);
    QFETCH(int, edges);
    QFETCH(bool, mouseOver);
    QFETCH(QPoint, expected);

    // The table carries the flags as int, and Edges(edges) turns them back into the flag type the
    // call takes.
    QCOMPARE(Docking::pollPosition(current, Edges(edges), mouseOver, window,
                                   unscaled(QRect(QPoint(), screen))),
             expected);
}

void TestDocking::hiddenLeavesSliver_data()
{
    // The visible column is the part of the hidden strip that still lies on the display: two
    // pixels deep across the docked edge and the strip's full length along it, or 2 x 2 in a
    // corner.
    QTest::addColumn<QPoint>("shown");
    QTest::addColumn<int>("edges");
    QTest::addColumn<QRect>("visible");

    QTest::newRow("left") << QPoint(0, 500) << int(Edge::Left) << QRect(0, 500, 2, 31);
    QTest::newRow("top") << QPoint(817, 0) << int(Edge::Top) << QRect(817, 0, 286, 2);
    QTest::newRow("right") << QPoint(1634, 500) << int(Edge::Right) << QRect(1918, 500, 2, 31);
    QTest::newRow("bottom") << QPoint(817, 1049) << int(Edge::Bottom) << QRect(817, 1078, 286, 2);
    QTest::newRow("top-left corner")
        << QPoint(0, 0) << int(Edge::Left | Edge::Top) << QRect(0, 0, 2, 2);
    QTest::newRow("bottom-left corner")
        << QPoint(0, 1049) << int(Edge::Left | Edge::Bottom) << QRect(0, 1078, 2, 2);
    QTest::newRow("bottom-right corner")
        << QPoint(1634, 1049) << int(Edge::Right | Edge::Bottom) << QRect(1918, 1078, 2, 2);
}

// What stays on the display once hidden is judged from the geometry, not from the formulas.
void TestDocking::hiddenLeavesSliver()
{
    QFETCH(QPoint, shown);
    QFETCH(int, edges);
    QFETCH(QRect, visible);

    const Docking::Screen screen = unscaled(QRect(QPoint(), display));
    // The hidden position found here is the input of the second poll below, so the test covers a
    // full cycle of hiding and showing.
    const QPoint hidden = Docking::pollPosition(shown, Edges(edges), false, strip, screen);
    // The corner at (0, 0) shows how this works: hidden at (-284, -29), the strip covers x up to 1
    // and y up to 1, and cutting it with the display leaves QRect(0, 0, 2, 2).
    QCOMPARE(QRect(hidden, strip).intersected(QRect(QPoint(0, 0), display)), visible);
    // Showing must undo hiding to the pixel, otherwise a docked strip would creep with every
    // cycle.
    QCOMPARE(Docking::pollPosition(hidden, Edges(edges), true, strip, screen), shown);
}

void TestDocking::dragSequence_data()
{
    // Both lists have one entry per step. The last two columns describe the state after the last
    // step: where the strip was let go, and where one poll without the mouse puts it.
    QTest::addColumn<QList<QPoint>>("proposals");
    QTest::addColumn<QList<int>>("edgesAfterEach");
    QTest::addColumn<QPoint>("dropped");
    QTest::addColumn<QPoint>("afterMouseLeaves");

    // The last proposal is off every edge, so the earlier docking at the top is forgotten and the
    // strip stays at (900, 40) when the mouse leaves.
    QTest::newRow("along the top edge then away")
        << QList<QPoint> {{100, -5}, {400, 0}, {900, -20}, {900, 40}}
        << QList<int> {int(Edge::Top), int(Edge::Top), int(Edge::Top), 0} << QPoint(900, 40)
        << QPoint(900, 40);
    QTest::newRow("along the right edge then away")
        << QList<QPoint> {{1650, 100}, {1700, 300}, {1634, 600}, {1500, 600}}
        << QList<int> {int(Edge::Right), int(Edge::Right), int(Edge::Right), 0} << QPoint(1500, 600)
        << QPoint(1500, 600);
    // (100, 1060) is held at y = 1049, (1700, 1060) at the corner (1634, 1049), and (1700, 600) at
    // (1634, 600). Bottom is dropped once the strip leaves it, so it hides to the right alone, at
    // 1918.
    QTest::newRow("along the bottom into the corner then up the right edge")
        << QList<QPoint> {{100, 1060}, {1700, 1060}, {1700, 600}}
        << QList<int> {int(Edge::Bottom), int(Edge::Right | Edge::Bottom), int(Edge::Right)}
        << QPoint(1634, 600) << QPoint(1918, 600);
    QTest::newRow("from the middle pushed beyond the left edge")
        << QList<QPoint> {{817, 525}, {200, 520}, {-40, 510}} << QList<int> {0, 0, int(Edge::Left)}
        << QPoint(0, 510) << QPoint(-284, 510);
}

// Each proposal stands for one WM_MOVING of a drag; the last one decides the docking.
void TestDocking::dragSequence()
{
    QFETCH(QList<QPoint>, proposals);
    QFETCH(QList<int>, edgesAfterEach);
    QFETCH(QPoint, dropped);
    QFETCH(QPoint, afterMouseLeaves);
    // The loop indexes both lists with one counter, so equal lengths are a precondition.
    QCOMPARE(proposals.size(), edgesAfterEach.size());

    Edges edges;
    QRect rect;
    for (qsizetype i = 0; i < proposals.size(); ++i) {
        // Each step starts from the raw proposal and not from the rectangle held in the step
        // before, and the edges are replaced, not added to. Otherwise an edge once touched would
        // remain set.
        rect = at(proposals[i].x(), proposals[i].y());
        edges = Docking::clampProposed(rect, {unscaled(QRect(QPoint(), display))});
        // QVERIFY2 is used here because its message can name the step that failed, which a plain
        // comparison inside a loop would not show.
        QVERIFY2(int(edges) == edgesAfterEach[i],
                 qPrintable(u"proposal %1: edges %2"_s.arg(i).arg(int(edges))));
    }
    QCOMPARE(rect.topLeft(), dropped);
    QCOMPARE(
        Docking::pollPosition(dropped, edges, false, strip, unscaled(QRect(QPoint(), display))),
        afterMouseLeaves);
}

namespace {

// The primary screen, a smaller one right of it (top-aligned), one above its left part, and one
// left of it, lower by 56 pixels.
const QRect primary(0, 0, 1920, 1080);
// Its right edge is at 1920 + 1280 = 3200 and its bottom at 1024. The primary's rows 1024 to 1079
// therefore have no neighbour on the right.
const QRect rightSmaller(1920, 0, 1280, 1024);
// It covers columns 0 to 1279 and ends at row 0, so the primary's top edge is shared there and
// outer from column 1280 on.
const QRect above(0, -1024, 1280, 1024);
// It spans rows 56 to 1079, so the primary's left edge is outer in its first 56 rows and shared
// below them.
const QRect leftLower(-1280, 56, 1280, 1024);

} // namespace

void TestDocking::severalScreens_data()
{
    // An edge docks where no other screen continues beyond it. The dockScreen column is the screen
    // the call must report, which is also checked for a free strip.
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("proposed");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("edges");
    QTest::addColumn<QRect>("dockScreen");

    const QList<QRect> sideBySide {primary, rightSmaller};
    // The strip reaches from 1700 to 1986, across the border at 1920. Its centre, near x = 1843,
    // is on the primary, and that is the screen reported.
    QTest::newRow("across the shared edge freely")
        << sideBySide << at(1700, 500) << at(1700, 500) << 0 << primary;
    // 3000 + 286 = 3286 goes past the desktop's end at 3200, so the strip is held at 3200 - 286 =
    // 2914.
    QTest::newRow("the second screen's outer right edge docks")
        << sideBySide << at(3000, 500) << at(2914, 500) << int(Edge::Right) << rightSmaller;
    QTest::newRow("beyond the desktop held at its right edge")
        << sideBySide << at(3300, 500) << at(2914, 500) << int(Edge::Right) << rightSmaller;
    QTest::newRow("the smaller screen's bottom edge docks")
        << sideBySide << at(2500, 1010) << at(2500, 993) << int(Edge::Bottom) << rightSmaller;
    // From y = 1040 down the strip is wholly below the smaller screen, which ends at 1024. Nothing
    // lies to its right, so the primary's edge holds it at 1634.
    QTest::newRow("the primary's right edge is outer below the smaller screen")
        << sideBySide << at(1700, 1040) << at(1634, 1040) << int(Edge::Right) << primary;
    // Rows 1000 to 1030 straddle the smaller screen's end at 1024, yet the edge still counts as
    // shared. Overlap with the neighbour over the greater part of the height, centre included,
    // leaves the strip free.
    QTest::newRow("the primary's right edge is shared where the smaller screen begins")
        << sideBySide << at(1700, 1000) << at(1700, 1000) << 0 << primary;

    const QList<QRect> stacked {primary, above};
    QTest::newRow("up across an edge shared with a screen above")
        << stacked << at(500, -10) << at(500, -10) << 0 << primary;
    // At x = 1500 the strip is to the right of the upper screen, which ends at 1280, so the top
    // edge holds it at 0. The row before, at x = 500, passes through.
    QTest::newRow("the top edge is outer beside the screen above")
        << stacked << at(1500, -10) << at(1500, 0) << int(Edge::Top) << primary;
    QTest::newRow("the upper screen's top edge docks")
        << stacked << at(500, -1100) << at(500, -1024) << int(Edge::Top) << above;

    const QList<QRect> offsetLeft {primary, leftLower};
    QTest::newRow("a screen left of the primary docks at its own left edge")
        << offsetLeft << at(-1400, 500) << at(-1280, 500) << int(Edge::Left) << leftLower;
    QTest::newRow("the primary's left edge is shared beside the lower screen")
        << offsetLeft << at(-100, 500) << at(-100, 500) << 0 << primary;
    // The strip occupies rows 10 to 40, all above the neighbour's first row 56, so the left edge
    // is outer here and holds it at 0. At y = 500 the same edge lets it through.
    QTest::newRow("the primary's left edge is outer above the lower screen")
        << offsetLeft << at(-100, 10) << at(0, 10) << int(Edge::Left) << primary;
    // Between x = -700 and -414 nothing lies above the lower screen, so its own top edge holds the
    // strip and moves it down from 20 to 56.
    QTest::newRow("the lower screen's top edge docks beside the primary's corner")
        << offsetLeft << at(-700, 20) << at(-700, 56) << int(Edge::Top) << leftLower;
}

void TestDocking::severalScreens()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, proposed);
    QFETCH(QRect, expected);
    QFETCH(int, edges);
    QFETCH(QRect, dockScreen);

    QRect rect = proposed;
    // clampProposed stores the position in the list of the screen it chose. Starting at -1 shows
    // up a call that leaves the index unset, and the check below stops the test before the list is
    // read with it.
    int index = -1;
    QCOMPARE(int(Docking::clampProposed(rect, unscaled(screens), &index)), edges);
    QCOMPARE(rect, expected);
    QVERIFY(index >= 0);
    const QRect screen = screens[index];
    QCOMPARE(screen, dockScreen);
    // Docked, the sliver stays on that screen.
    if (edges != 0) {
        // The poll gets just the one screen that clampProposed reported. This is the contract
        // between the two: edges have a meaning only together with the screen they belong to.
        const QPoint hidden = Docking::pollPosition(rect.topLeft(), Edges(edges), false,
                                                    rect.size(), unscaled(screen));
        QVERIFY(QRect(hidden, rect.size()).intersects(screen));
        QCOMPARE(Docking::pollPosition(hidden, Edges(edges), true, rect.size(), unscaled(screen)),
                 rect.topLeft());
    }
}

void TestDocking::pollOnOffsetScreen()
{
    // A screen away from (0, 0) shows whether its origin is counted in. With a screen at the
    // origin, a formula using its width alone would give the same result.
    const auto poll = [](QPoint current, Edge edge, bool over, const QRect &screen) {
        return Docking::pollPosition(current, edge, over, strip, unscaled(screen));
    };
    // Expected from the far sides and origins: 3200 - 2 = 3198, 1024 - 2 = 1022 and -1280 + 2 -
    // 286 = -1564. The last line goes back from hidden to shown.
    QCOMPARE(poll({2914, 500}, Edge::Right, false, rightSmaller), QPoint(3198, 500));
    QCOMPARE(poll({2500, 993}, Edge::Bottom, false, rightSmaller), QPoint(2500, 1022));
    QCOMPARE(poll({-1280, 500}, Edge::Left, false, leftLower), QPoint(-1564, 500));
    QCOMPARE(poll({-1564, 500}, Edge::Left, true, leftLower), QPoint(-1280, 500));
}

void TestDocking::refitAfterScreensChange_data()
{
    // The rectangle is where the strip stood before the change, hidden or shown, and the list
    // holds the screens after it. For rows with placed false the last two columns are not looked
    // at.
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("edges");
    QTest::addColumn<bool>("placed"); // false: centred on the primary screen
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<int>("edgesAfter");

    // 3198 is the hidden position on the second screen, 3200 - 2. refit brings the strip back
    // whole and not as a sliver, so the result is 1920 - 286 = 1634.
    QTest::newRow("second screen gone: docked right comes to the primary's right edge")
        << QList<QRect> {primary} << at(3198, 500) << int(Edge::Right) << true << QPoint(1634, 500)
        << int(Edge::Right);
    QTest::newRow("screen made smaller: docked at the bottom follows it")
        << QList<QRect> {QRect(0, 0, 1280, 720)} << at(800, 1078) << int(Edge::Bottom) << true
        << QPoint(800, 689) << int(Edge::Bottom);
    // With the new screen beside it, the primary's right edge is shared at y = 500. The strip
    // keeps its side and moves on to the next outer edge, at 3200 - 286 = 2914.
    QTest::newRow("screen added beyond the docked edge: docked at the desktop's new edge")
        << QList<QRect> {primary, rightSmaller} << at(1918, 500) << int(Edge::Right) << true
        << QPoint(2914, 500) << int(Edge::Right);
    QTest::newRow("left screen gone: docked left comes to the primary's left edge")
        << QList<QRect> {primary} << at(-1564, 500) << int(Edge::Left) << true << QPoint(0, 500)
        << int(Edge::Left);
    QTest::newRow("corner kept where both edges are still outer")
        << QList<QRect> {QRect(0, 0, 1280, 720)} << at(1918, 1078)
        << int(Edge::Right | Edge::Bottom) << true << QPoint(994, 689)
        << int(Edge::Right | Edge::Bottom);
    QTest::newRow("free and still on a screen: stays")
        << QList<QRect> {primary} << at(100, 100) << 0 << true << QPoint(100, 100) << 0;
    // The strip spans 1800 to 2086 and neither screen holds it whole, but the two together do, and
    // that is enough to stay.
    QTest::newRow("free across two screens: stays")
        << QList<QRect> {primary, rightSmaller} << at(1800, 100) << 0 << true << QPoint(1800, 100)
        << 0;
    QTest::newRow("free on a screen that went: centred")
        << QList<QRect> {primary} << at(2500, 500) << 0 << false << QPoint() << 0;
    // The strip would end at 1386 on a screen 1280 wide. Although its larger part is still
    // visible, a free strip must be whole on the screens to be kept.
    QTest::newRow("free half off a screen made smaller: centred")
        << QList<QRect> {QRect(0, 0, 1280, 720)} << at(1100, 500) << 0 << false << QPoint() << 0;
    QTest::newRow("screen added beyond the docked left edge: docked at the desktop's new left edge")
        << QList<QRect> {QRect(-1920, 0, 1920, 1080), primary} << at(-284, 500) << int(Edge::Left)
        << true << QPoint(-1920, 500) << int(Edge::Left);
    // With an empty list there is no edge to dock at, so there is no result even though Top was
    // set.
    QTest::newRow("no screen at all: centred")
        << QList<QRect> {} << at(100, 100) << int(Edge::Top) << false << QPoint() << 0;
}

void TestDocking::refitAfterScreensChange()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, rect);
    QFETCH(int, edges);
    QFETCH(bool, placed);
    QFETCH(QPoint, topLeft);
    QFETCH(int, edgesAfter);

    // The strip's logical size is passed beside the rectangle, because the rectangle still has the
    // size of the old scale. An empty optional means that no place was found and the caller has to
    // choose one.
    const std::optional<Docking::Refit> refit
        = Docking::refit(rect, strip, Edges(edges), unscaled(screens));
    QCOMPARE(refit.has_value(), placed);
    if (!refit)
        return;
    QCOMPARE(refit->rect, QRect(topLeft, strip));
    QCOMPARE(int(refit->edges), edgesAfter);
    // Whatever refit returns must be wholly visible, also when the rectangle passed in was hidden.
    QVERIFY(Docking::isOnScreens(refit->rect, unscaled(screens)));
}

namespace {

// The desk of the X server suites in device pixels: a 1920 x 1080 primary screen and a
// 1280 x 1024 one right of it, each at its own scale.
QList<Docking::Screen> sideBySideAt(qreal primaryScale, qreal secondScale)
{
    return {{primary, primaryScale}, {rightSmaller, secondScale}};
}

// The strip's top-left held by the pointer at its quote, 143 x 15 logical pixels in.
const QPointF grab(143, 15);

} // namespace

void TestDocking::scaledScreens_data()
{
    // The sizes behind these rows are rounded from 286 x 31: 429 x 47 at 150 %, where the sliver
    // is 3 pixels. In rows with no edges the hidden column is a placeholder that is not read.
    QTest::addColumn<QList<Docking::Screen>>("screens");
    QTest::addColumn<QPoint>("pointer"); // where the drag is, in device pixels
    QTest::addColumn<QRect>("expected"); // where the strip is held, in device pixels
    QTest::addColumn<int>("edges");
    QTest::addColumn<int>("dockScreen");
    QTest::addColumn<QPoint>("hidden"); // where it hides when docked

    const struct
    {
        const char *name;
        qreal first;
        qreal second;
    } sets[] = {{"1.5 and 1", 1.5, 1},
                {"1.5 and 1.5", 1.5, 1.5},
                {"1 and 1.5", 1, 1.5},
                {"1.25 and 1.75", 1.25, 1.75}};
    // Each pair of scales gives seven rows. For 1.5 and 1.5 with the pointer at (3300, 400), the
    // strip is 429 x 47 and held 215 x 23 pixels in, so it is expected at (3200 - 429, 400 - 23) =
    // (2771, 377) and hidden at x = 3200 - 3 = 3197.
    for (const auto &set : sets) {
        const QList<Docking::Screen> screens = sideBySideAt(set.first, set.second);
        // Sizes and slivers come from Docking's own helpers, so the rows of this loop test
        // positions. The rows after it have fixed numbers and pin down the rounding as well.
        const QSize first = Docking::deviceSize(strip, set.first);
        const QSize second = Docking::deviceSize(strip, set.second);
        const int firstSliver = Docking::sliverPixels(set.first);
        const int secondSliver = Docking::sliverPixels(set.second);
        // The grab point scales with the strip, so the pointer stays on the same spot of the text.
        // toPoint() rounds to the nearest pixel: 143 * 1.5 = 214.5 becomes 215 and 22.5 becomes
        // 23.
        const QPoint firstGrab = (grab * set.first).toPoint();
        const QPoint secondGrab = (grab * set.second).toPoint();
        // Puts the pair of scales before the row's name, which keeps the names distinct across the
        // loop. It returns a pointer because a lambda with a deduced return type would drop the
        // reference, and QTestData cannot be copied.
        const auto row = [&](const char *what) {
            return &QTest::newRow(
                qPrintable(u"%1: %2"_s.arg(QLatin1StringView(set.name), QLatin1StringView(what))));
        };
        // Held with its right side on the desktop's right edge, hidden to the sliver there.
        *row("pushed beyond the second screen's right edge")
            << screens << QPoint(3300, 400)
            << QRect(QPoint(3200 - second.width(), 400 - secondGrab.y()), second)
            << int(Edge::Right) << 1 << QPoint(3200 - secondSliver, 400 - secondGrab.y());
        *row("on the second screen's last column")
            << screens << QPoint(3199, 400)
            << QRect(QPoint(3200 - second.width(), 400 - secondGrab.y()), second)
            << int(Edge::Right) << 1 << QPoint(3200 - secondSliver, 400 - secondGrab.y());
        *row("on the primary's left edge")
            << screens << QPoint(0, 500) << QRect(QPoint(0, 500 - firstGrab.y()), first)
            << int(Edge::Left) << 0 << QPoint(firstSliver - first.width(), 500 - firstGrab.y());
        *row("on the second screen's bottom edge")
            << screens << QPoint(2500, 1100)
            << QRect(QPoint(2500 - secondGrab.x(), 1024 - second.height()), second)
            << int(Edge::Bottom) << 1 << QPoint(2500 - secondGrab.x(), 1024 - secondSliver);
        *row("across the shared edge, its centre on the second screen")
            << screens << QPoint(1930, 300) << QRect(QPoint(1930, 300) - secondGrab, second) << 0
            << 1 << QPoint();
        *row("across the shared edge, its centre on the primary")
            << screens << QPoint(1910 + firstGrab.x() - first.width() / 2, 300)
            << QRect(QPoint(1910 - first.width() / 2, 300 - firstGrab.y()), first) << 0 << 0
            << QPoint();
        *row("the primary's right edge below the second screen")
            << screens << QPoint(1900, 1079)
            << QRect(QPoint(1920 - first.width(), 1080 - first.height()), first)
            << int(Edge::Right | Edge::Bottom) << 0
            << QPoint(1920 - firstSliver, 1080 - firstSliver);
    }

    // A primary at 75 %: its logical rectangle (2560 wide) overlaps the second screen's.
    const QList<Docking::Screen> overlapping = sideBySideAt(0.75, 1);
    // 1920 / 0.75 = 2560, so in logical pixels the primary runs on over the start of the second
    // screen at 1920. Device pixels decide: the pointer at 2000 is on the second screen, and 2000
    // - 143 = 1857.
    QTest::newRow("logical rectangles overlapping: across the shared edge")
        << overlapping << QPoint(2000, 300) << QRect(QPoint(1857, 285), strip) << 0 << 1
        << QPoint();
    QTest::newRow("logical rectangles overlapping: the second screen's right edge")
        << overlapping << QPoint(3250, 300) << QRect(QPoint(2914, 285), strip) << int(Edge::Right)
        << 1 << QPoint(3198, 285);
    // A screen left of the primary at 150 %: a gap between the logical rectangles.
    const QList<Docking::Screen> leftScaled {{primary, 1}, {QRect(-2560, 0, 2560, 1440), 1.5}};
    // The pointer at -20 is on the left screen, so its scale applies: -20 - 215 = -235 and 300 -
    // 23 = 277, although part of the strip reaches over to the primary.
    QTest::newRow("a scaled screen on the left: across the shared edge")
        << leftScaled << QPoint(-20, 300) << QRect(QPoint(-235, 277), QSize(429, 47)) << 0 << 1
        << QPoint();
    // Held at the screen's own left side, -2560, and hidden at -2560 + 3 - 429 = -2986, with the
    // sliver 3 pixels wide at this scale.
    QTest::newRow("a scaled screen on the left: its left edge")
        << leftScaled << QPoint(-2600, 300) << QRect(QPoint(-2560, 277), QSize(429, 47))
        << int(Edge::Left) << 1 << QPoint(-2560 + 3 - 429, 277);
    // The left screen ends at row 0, so at row 300 nothing is left of the primary and its left
    // edge is outer. The pointer is on no screen at all, yet the strip takes the primary's scale
    // and is held at 0.
    QTest::newRow("a scaled screen on the left: the primary's left edge below it")
        << QList<Docking::Screen> {{primary, 1}, {QRect(-2560, -1440, 2560, 1440), 1.5}}
        << QPoint(-20, 300) << QRect(QPoint(0, 285), strip) << int(Edge::Left) << 0
        << QPoint(-284, 285);
}

// The drag as the strip's own loop makes it: the rectangle the pointer proposes, then held.
void TestDocking::scaledScreens()
{
    QFETCH(QList<Docking::Screen>, screens);
    QFETCH(QPoint, pointer);
    QFETCH(QRect, expected);
    QFETCH(int, edges);
    QFETCH(int, dockScreen);
    QFETCH(QPoint, hidden);

    // The order matters: dragRect chooses the size by the scale of a screen, and clampProposed
    // then moves that rectangle without being given the logical size.
    QRect rect = Docking::dragRect(pointer, grab, strip, screens);
    int index = -1;
    QCOMPARE(int(Docking::clampProposed(rect, screens, &index)), edges);
    QCOMPARE(rect, expected);
    // This comparison ends the test on a mismatch, so the index is valid when the list is read
    // with it below.
    QCOMPARE(index, dockScreen);
    // Whole on the screen it belongs to, at that screen's size.
    const Docking::Screen &screen = screens[index];
    QCOMPARE(rect.size(), Docking::deviceSize(strip, screen.scale));
    if (edges == 0)
        return;
    // Holds for a docked strip alone; a free one may lie across the shared edge, which is why
    // those rows have already returned.
    QVERIFY(screen.rect.contains(rect));
    // Hidden, the sliver of 2 of the strip's pixels stays on that screen alone.
    const QPoint out
        = Docking::pollPosition(rect.topLeft(), Edges(edges), false, rect.size(), screen);
    QCOMPARE(out, hidden);
    // Just the part on the dock screen is measured, and across the docked edge. In a corner both
    // measurements apply, while along a single edge the other one is the strip's full length.
    const QRect sliver = QRect(out, rect.size()).intersected(screen.rect);
    const int across = Docking::sliverPixels(screen.scale);
    if (Edges(edges) & (Edge::Left | Edge::Right))
        QCOMPARE(sliver.width(), across);
    if (Edges(edges) & (Edge::Top | Edge::Bottom))
        QCOMPARE(sliver.height(), across);
    QVERIFY(Docking::isOnScreens(sliver, {screen}));
    // 1 - index picks the other screen, which works because each row has exactly two. A hidden
    // strip reaching onto a neighbour would be visible there.
    QVERIFY(!QRect(out, rect.size()).intersects(screens[1 - index].rect));
    QCOMPARE(Docking::pollPosition(out, Edges(edges), true, rect.size(), screen), rect.topLeft());
}

void TestDocking::refitAfterScaleChange_data()
{
    QTest::addColumn<QList<Docking::Screen>>("screens");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("edges");
    QTest::addColumn<bool>("placed"); // false: centred on the primary screen
    QTest::addColumn<QRect>("after");

    // 286 x 31 grows to 358 x 39, since 357.5 and 38.75 are rounded. The right side stays on the
    // edge, so x becomes 1920 - 358 = 1562; keeping 1634 would push the strip off the screen.
    QTest::newRow("the screen set to 125 % while docked at its right edge")
        << QList<Docking::Screen> {{primary, 1.25}} << QRect(1634, 500, 286, 31) << int(Edge::Right)
        << true << QRect(1562, 500, 358, 39);
    // The hidden position gives the same result as the shown one above: the edge decides, not the
    // old x.
    QTest::newRow("the screen set to 125 % while hidden at its right edge")
        << QList<Docking::Screen> {{primary, 1.25}} << QRect(1918, 500, 286, 31) << int(Edge::Right)
        << true << QRect(1562, 500, 358, 39);
    // The second screen's own scale counts, not the primary's. The strip is 47 high there, so y =
    // 1024 - 47 = 977, and x stays at 2500.
    QTest::newRow("the second screen set to 150 % while docked at its bottom edge")
        << sideBySideAt(1, 1.5) << QRect(2500, 993, 286, 31) << int(Edge::Bottom) << true
        << QRect(2500, 977, 429, 47);
    // The way back, with the strip shrinking from 429 x 47: both sides are aligned anew, at 1920 -
    // 286 = 1634 and 1080 - 31 = 1049.
    QTest::newRow("back to 100 % while docked in the corner")
        << QList<Docking::Screen> {{primary, 1}} << QRect(1491, 1033, 429, 47)
        << int(Edge::Right | Edge::Bottom) << true << QRect(1634, 1049, 286, 31);
    // A free strip keeps its top-left and grows to the right and downwards, as long as it still
    // fits.
    QTest::newRow("free, still whole at its new size")
        << QList<Docking::Screen> {{primary, 2}} << QRect(100, 100, 286, 31) << 0 << true
        << QRect(100, 100, 572, 62);
    // Doubled, the strip would end at 1500 + 572 = 2072, past 1920. It is not moved back inside;
    // the optional stays empty.
    QTest::newRow("free, no longer whole at its new size: centred")
        << QList<Docking::Screen> {{primary, 2}} << QRect(1500, 100, 286, 31) << 0 << false
        << QRect();
}

void TestDocking::refitAfterScaleChange()
{
    QFETCH(QList<Docking::Screen>, screens);
    QFETCH(QRect, rect);
    QFETCH(int, edges);
    QFETCH(bool, placed);
    QFETCH(QRect, after);

    const std::optional<Docking::Refit> refit = Docking::refit(rect, strip, Edges(edges), screens);
    QCOMPARE(refit.has_value(), placed);
    if (!refit)
        return;
    QCOMPARE(refit->rect, after);
    // A change of scale leaves the arrangement of the screens alone, so the edges must come back
    // as they were passed in.
    QCOMPARE(int(refit->edges), edges);
}

void TestDocking::logicalAndDevicePixels_data()
{
    QTest::addColumn<QList<Docking::Screen>>("screens");
    QTest::addColumn<QRect>("logical"); // the strip where Qt has it
    QTest::addColumn<QRect>("device"); // where the system has it

    // Qt keeps each screen's top-left and scales its size: at 150 % the primary is
    // (0,0 1280x720) and the second (1920,0 853x683), a gap between them.
    QTest::newRow("on the primary at 150 %")
        << sideBySideAt(1.5, 1.5) << QRect(994, 100, 286, 31) << QRect(1491, 150, 429, 47);
    // The offset within the screen is scaled, not the whole coordinate: 1920 + (2487 - 1920) * 1.5
    // = 2770.5, rounded to 2771.
    QTest::newRow("on the second screen at 150 %")
        << sideBySideAt(1.5, 1.5) << QRect(2487, 100, 286, 31) << QRect(2771, 150, 429, 47);
    QTest::newRow("on the second screen at 100 % beside a primary at 150 %")
        << sideBySideAt(1.5, 1) << QRect(2914, 100, 286, 31) << QRect(2914, 100, 286, 31);
    // The same reckoning at 175 %: 1920 + 445 * 1.75 = 2698.75 gives 2699, and the size 500.5 x
    // 54.25 gives 501 x 54.
    QTest::newRow("on the second screen at 175 %")
        << sideBySideAt(1.25, 1.75) << QRect(2365, 200, 286, 31) << QRect(2699, 350, 501, 54);
    // A strip hidden at the left has its top-left outside every screen. It still belongs to the
    // primary, and negative offsets scale alike: -284 * 1.25 = -355.
    QTest::newRow("on the primary at 125 %")
        << sideBySideAt(1.25, 1.75) << QRect(-284, 200, 286, 31) << QRect(-355, 250, 358, 39);
    // Logical x = 2000 lies within the primary (0 to 2560) and also within the second screen (from
    // 1920). The first in the list is taken, so 2000 * 0.75 = 1500.
    QTest::newRow("in the overlap of a primary at 75 %: the primary first")
        << sideBySideAt(0.75, 1) << QRect(2000, 100, 286, 31) << QRect(1500, 75, 215, 23);
}

// Qt's own rounding both ways: a place kept in logical pixels comes back where it was.
void TestDocking::logicalAndDevicePixels()
{
    QFETCH(QList<Docking::Screen>, screens);
    QFETCH(QRect, logical);
    QFETCH(QRect, device);

    QCOMPARE(Docking::toDevice(logical, screens), device);
    // Below 100 % several logical pixels share one device pixel, so the way back is not unique: at
    // 75 % the offsets 2 and 3 both land on 2. The round trip is therefore checked from 100 % up.
    if (screens[Docking::screenFor(device, screens)].scale >= 1)
        QCOMPARE(Docking::toLogical(device, screens), logical.topLeft());
    // A pointer Qt reports in logical pixels (fractions kept) lands on its own device pixel.
    const QPoint pixel = device.topLeft() + QPoint(7, 3);
    // The screen is looked up by the device rectangle, since the logical place may be ambiguous
    // where logical rectangles overlap.
    const Docking::Screen &screen = screens[Docking::screenFor(device, screens)];
    const QPointF origin = screen.rect.topLeft();
    // The inverse of the scaling around the screen's top-left. In the first row, pixel 1498
    // becomes 1498 / 1.5 = 998.67, and pointToDevice must return exactly 1498; with the fraction
    // cut off it would be 1497.
    const QPointF reported = (QPointF(pixel) - origin) / screen.scale + origin;
    QCOMPARE(Docking::pointToDevice(reported, screens), pixel);
}

void TestDocking::edgeLetters_data()
{
    // The valid flag tells a text without letters, which means no edges, from one that cannot be
    // read. Both have 0 in the edges column.
    QTest::addColumn<QString>("letters");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("edges");
    QTest::newRow("none") << QString() << true << 0;
    QTest::newRow("one") << u"R"_s << true << int(Edge::Right);
    QTest::newRow("a corner") << u"LB"_s << true << int(Edge::Left | Edge::Bottom);
    // 15 is all four edges combined, so the order of the letters does not affect the result.
    QTest::newRow("any order") << u"BTRL"_s << true << 15;
    // From here on the whole text is refused: a repeated letter, a lower case one, an unknown one
    // or a blank leaves the optional empty, even when the first letter is good.
    QTest::newRow("twice") << u"LL"_s << false << 0;
    QTest::newRow("lower case") << u"l"_s << false << 0;
    QTest::newRow("another letter") << u"LX"_s << false << 0;
    QTest::newRow("a blank") << u"L "_s << false << 0;
}

void TestDocking::edgeLetters()
{
    QFETCH(QString, letters);
    QFETCH(bool, valid);
    QFETCH(int, edges);
    const std::optional<Edges> parsed = Docking::edgesFromLetters(letters);
    QCOMPARE(parsed.has_value(), valid);
    if (!parsed)
        return;
    QCOMPARE(int(*parsed), edges);
    // Written back in the one order the program writes.
    QCOMPARE(Docking::edgesFromLetters(Docking::edgeLetters(*parsed)), parsed);
}

// Runs the slots under a QCoreApplication, so no display is needed; the screens are plain
// rectangles. The moc include has to follow because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestDocking)
#include "tst_docking.moc"
