#include "ticker/core/docking.h"

#include <QRect>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QSize strip(286, 31);
const QSize display(1920, 1080);

// A strip of the default size whose top-left is at (x, y).
QRect at(int x, int y, QSize size = strip)
{
    return {QPoint(x, y), size};
}

} // namespace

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
};

void TestDocking::clampProposed_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("proposed");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("edges");

    QTest::newRow("free in the middle") << strip << display << at(817, 525) << at(817, 525) << 0;
    QTest::newRow("one pixel off the left and top edges")
        << strip << display << at(1, 1) << at(1, 1) << 0;
    QTest::newRow("one pixel off the right and bottom edges")
        << strip << display << at(1633, 1048) << at(1633, 1048) << 0;

    QTest::newRow("touching left")
        << strip << display << at(0, 500) << at(0, 500) << int(Edge::Left);
    QTest::newRow("touching top") << strip << display << at(817, 0) << at(817, 0) << int(Edge::Top);
    QTest::newRow("touching right")
        << strip << display << at(1634, 500) << at(1634, 500) << int(Edge::Right);
    QTest::newRow("touching bottom")
        << strip << display << at(817, 1049) << at(817, 1049) << int(Edge::Bottom);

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
    QTest::newRow("on a monitor left of the primary one pulled onto it")
        << strip << display << at(-3000, 400) << at(0, 400) << int(Edge::Left);
    QTest::newRow("drag started on the left sliver pulls the whole strip out")
        << strip << display << at(-283, 500) << at(0, 500) << int(Edge::Left);

    const QSize fullWidth(1920, 31);
    QTest::newRow("as wide as the display docks left and right")
        << fullWidth << display << at(5, 500, fullWidth) << at(0, 500, fullWidth)
        << int(Edge::Left | Edge::Right);
    const QSize tooWide(2000, 31);
    QTest::newRow("wider than the display docks right only")
        << tooWide << display << at(0, 500, tooWide) << at(-80, 500, tooWide) << int(Edge::Right);
    QTest::newRow("wider than the display dragged right")
        << tooWide << display << at(300, 500, tooWide) << at(-80, 500, tooWide) << int(Edge::Right);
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

    QRect rect = proposed;
    QCOMPARE(int(Docking::clampProposed(rect, window, screen)), edges);
    QCOMPARE(rect, expected);
}

// One table of every case, read as a whole: longer than a function should be.
void TestDocking::pollPosition_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QPoint>("current");
    QTest::addColumn<int>("edges");
    QTest::addColumn<bool>("mouseOver");
    QTest::addColumn<QPoint>("expected");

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
    QTest::newRow("hidden stays hidden")
        << strip << display << QPoint(-284, 500) << int(Edge::Left) << false << QPoint(-284, 500);

    QTest::newRow("top-left corner hidden")
        << strip << display << QPoint(0, 0) << int(Edge::Left | Edge::Top) << false
        << QPoint(-284, -29);
    QTest::newRow("top-left corner shown") << strip << display << QPoint(-284, -29)
                                           << int(Edge::Left | Edge::Top) << true << QPoint(0, 0);
    QTest::newRow("bottom-right corner hidden")
        << strip << display << QPoint(1634, 1049) << int(Edge::Right | Edge::Bottom) << false
        << QPoint(1918, 1078);

    QTest::newRow("free strip never moves, even off the display")
        << strip << display << QPoint(2500, 1300) << 0 << false << QPoint(2500, 1300);

    const QSize fullWidth(1920, 31);
    QTest::newRow("as wide as the display shown at left 0")
        << fullWidth << display << QPoint(1918, 500) << int(Edge::Left | Edge::Right) << true
        << QPoint(0, 500);
    QTest::newRow("as wide as the display hidden at the right edge")
        << fullWidth << display << QPoint(0, 500) << int(Edge::Left | Edge::Right) << false
        << QPoint(1918, 500);
    const QSize tooWide(2000, 31);
    QTest::newRow("wider than the display shown")
        << tooWide << display << QPoint(1918, 500) << int(Edge::Right) << true << QPoint(-80, 500);
    QTest::newRow("wider than the display hidden")
        << tooWide << display << QPoint(-80, 500) << int(Edge::Right) << false << QPoint(1918, 500);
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

    QCOMPARE(Docking::pollPosition(current, Edges(edges), mouseOver, window, screen), expected);
}

void TestDocking::hiddenLeavesSliver_data()
{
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

    const QPoint hidden = Docking::pollPosition(shown, Edges(edges), false, strip, display);
    QCOMPARE(QRect(hidden, strip).intersected(QRect(QPoint(0, 0), display)), visible);
    QCOMPARE(Docking::pollPosition(hidden, Edges(edges), true, strip, display), shown);
}

void TestDocking::dragSequence_data()
{
    QTest::addColumn<QList<QPoint>>("proposals");
    QTest::addColumn<QList<int>>("edgesAfterEach");
    QTest::addColumn<QPoint>("dropped");
    QTest::addColumn<QPoint>("afterMouseLeaves");

    QTest::newRow("along the top edge then away")
        << QList<QPoint> {{100, -5}, {400, 0}, {900, -20}, {900, 40}}
        << QList<int> {int(Edge::Top), int(Edge::Top), int(Edge::Top), 0} << QPoint(900, 40)
        << QPoint(900, 40);
    QTest::newRow("along the right edge then away")
        << QList<QPoint> {{1650, 100}, {1700, 300}, {1634, 600}, {1500, 600}}
        << QList<int> {int(Edge::Right), int(Edge::Right), int(Edge::Right), 0} << QPoint(1500, 600)
        << QPoint(1500, 600);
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
    QCOMPARE(proposals.size(), edgesAfterEach.size());

    Edges edges;
    QRect rect;
    for (qsizetype i = 0; i < proposals.size(); ++i) {
        rect = at(proposals[i].x(), proposals[i].y());
        edges = Docking::clampProposed(rect, strip, display);
        QVERIFY2(int(edges) == edgesAfterEach[i],
                 qPrintable(u"proposal %1: edges %2"_s.arg(i).arg(int(edges))));
    }
    QCOMPARE(rect.topLeft(), dropped);
    QCOMPARE(Docking::pollPosition(dropped, edges, false, strip, display), afterMouseLeaves);
}

QTEST_GUILESS_MAIN(TestDocking)
#include "tst_docking.moc"
