// Draws the program's four pictures: the strip background, the indicator dot, the tray icon
// and the portal window's banner; and the tray icon's design larger for the desktop entry and
// the Windows executable. Run with QT_QPA_PLATFORM=offscreen; the optional argument is the
// output folder (default: resources/ of the source tree).

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QStringList>

#include <array>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int jpegQuality = 92;

constexpr QSize stripSize(286, 31);
// Where the strip window places its blinking indicator; the background's dim dot sits there.
constexpr QRect indicatorRect(275, 21, 8, 8);

constexpr QSize bannerSize(1440, 50);
// The banner is shown at client (0, -2): picture row r is client row r - 2.
constexpr int bannerTop = -2;
constexpr int tabTopClient = 23;
constexpr int tabBottomClient = 44;
// Left and width of the eight link labels of the portal window; each gets a tab beneath it.
constexpr std::array<std::pair<int, int>, 8> tabSpans {
    {{201, 83}, {292, 86}, {387, 65}, {461, 65}, {532, 65}, {608, 65}, {683, 65}, {757, 65}}};

/// The strip's blue bar, its outline and the globe emblem; no indicator dot.
void paintStripBody(QPainter &p)
{
    const QRectF r(QPointF(0, 0), QSizeF(stripSize));
    QLinearGradient body(0, 0, 0, r.height());
    body.setColorAt(0.0, QColor(0xA1, 0xCE, 0xEF));
    body.setColorAt(0.42, QColor(0x6E, 0xA4, 0xD6));
    body.setColorAt(0.58, QColor(0x4B, 0x82, 0xBA));
    body.setColorAt(1.0, QColor(0x1E, 0x50, 0x85));
    p.fillRect(r, body);

    // A faint inner highlight under the top edge gives the bar a little depth.
    p.setPen(QColor(255, 255, 255, 90));
    p.drawLine(QPointF(1.5, 1.5), QPointF(r.width() - 1.5, 1.5));

    p.setPen(QPen(QColor(0x12, 0x33, 0x5C), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));

    // Globe: a shaded disc with meridians and parallels, right of the quote texts.
    const QPointF c(259.5, 15.5);
    const qreal radius = 8.5;
    QRadialGradient sphere(c + QPointF(-3, -3), radius * 1.6);
    sphere.setColorAt(0.0, QColor(0xD8, 0xEE, 0xFB));
    sphere.setColorAt(0.45, QColor(0x6F, 0xAE, 0xE0));
    sphere.setColorAt(1.0, QColor(0x1F, 0x5B, 0x96));
    p.setPen(Qt::NoPen);
    p.setBrush(sphere);
    p.drawEllipse(c, radius, radius);

    QPainterPath disc;
    disc.addEllipse(c, radius, radius);
    p.save();
    p.setClipPath(disc);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 170), 0.9));
    p.drawEllipse(c, radius * 0.42, radius);
    p.drawLine(QPointF(c.x(), c.y() - radius), QPointF(c.x(), c.y() + radius));
    p.drawLine(QPointF(c.x() - radius, c.y()), QPointF(c.x() + radius, c.y()));
    for (const qreal dy : {-4.0, 4.0}) {
        const qreal y = c.y() + dy;
        p.drawLine(QPointF(c.x() - radius, y), QPointF(c.x() + radius, y));
    }
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x14, 0x3A, 0x66), 1.0));
    p.drawEllipse(c, radius, radius);
}

/// The indicator dot, bright when lit, a dim green otherwise, centred in @p box.
void paintDot(QPainter &p, const QRectF &box, bool lit)
{
    const QPointF c = box.center();
    const qreal radius = box.width() / 2 - 0.6;
    QRadialGradient g(c + QPointF(-0.6, -0.6), radius + 0.6);
    if (lit) {
        g.setColorAt(0.0, QColor(0xF2, 0xF4, 0xB2));
        g.setColorAt(0.35, QColor(0xE2, 0xE4, 0x81));
        g.setColorAt(1.0, QColor(0x9C, 0xBE, 0x3A));
        p.setPen(QPen(QColor(0x5E, 0x7E, 0x1E), 0.8));
    } else {
        g.setColorAt(0.0, QColor(0x6C, 0x8E, 0x4C));
        g.setColorAt(1.0, QColor(0x33, 0x55, 0x33));
        p.setPen(QPen(QColor(0x1C, 0x3A, 0x32), 0.8));
    }
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
}

/// The strip at @p scale device pixels per pixel (2 for the @2x picture of high-DPI screens).
QImage drawStrip(bool lit, int scale = 1)
{
    QImage img(stripSize * scale, QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paintStripBody(p);
    paintDot(p, QRectF(indicatorRect), lit);
    return img;
}

/// The tray icon's design, drawn on a 16-unit grid scaled to @p size pixels.
QImage drawTrayIcon(int size = 16)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);

    const QColor cupEdge(0x0A, 0x4F, 0x55);

    // Handles first, so the bowl covers their inner ends.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x0E, 0x6C, 0x71), 1.6));
    p.drawArc(QRectF(1.25, 2.25, 5.0, 5.0), 90 * 16, 180 * 16);
    p.drawArc(QRectF(9.75, 2.25, 5.0, 5.0), -90 * 16, 180 * 16);

    QPainterPath bowl;
    bowl.moveTo(3.5, 1.5);
    bowl.lineTo(12.5, 1.5);
    bowl.lineTo(12.5, 4.0);
    bowl.cubicTo(12.5, 7.2, 10.6, 9.5, 8.0, 9.5);
    bowl.cubicTo(5.4, 9.5, 3.5, 7.2, 3.5, 4.0);
    bowl.closeSubpath();
    QLinearGradient teal(3.5, 0, 12.5, 0);
    teal.setColorAt(0.0, QColor(0x86, 0xEA, 0xE2));
    teal.setColorAt(0.3, QColor(0x30, 0xBC, 0xB6));
    teal.setColorAt(1.0, QColor(0x0F, 0x70, 0x76));
    p.setPen(QPen(cupEdge, 1.0));
    p.setBrush(teal);
    p.drawPath(bowl);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x14, 0x7A, 0x7E));
    p.drawRect(QRect(7, 10, 2, 1));

    // The base: a narrow plinth on a wider block, both orange.
    QLinearGradient orange(0, 11, 0, 16);
    orange.setColorAt(0.0, QColor(0xFF, 0xC8, 0x60));
    orange.setColorAt(1.0, QColor(0xDD, 0x6E, 0x00));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0x96, 0x1C));
    p.drawRect(QRect(5, 11, 6, 1));
    p.setPen(QPen(QColor(0x96, 0x48, 0x00), 1.0));
    p.setBrush(orange);
    p.drawRect(QRectF(3.5, 12.5, 9.0, 3.0));
    p.end();
    return img.convertToFormat(QImage::Format_ARGB32);
}

/// Three stacked gold bars, the title area's emblem, inside @p box.
void paintGoldBars(QPainter &p, const QRectF &box)
{
    const qreal barW = box.width() / 2 - 1;
    const qreal barH = box.height() / 2 - 1;
    const qreal slant = barW * 0.18;
    auto bar = [&](qreal left, qreal top) {
        QPainterPath path;
        path.moveTo(left + slant, top);
        path.lineTo(left + barW - slant, top);
        path.lineTo(left + barW, top + barH);
        path.lineTo(left, top + barH);
        path.closeSubpath();
        QLinearGradient g(0, top, 0, top + barH);
        g.setColorAt(0.0, QColor(0xFF, 0xEE, 0xAA));
        g.setColorAt(0.45, QColor(0xE8, 0xBB, 0x3A));
        g.setColorAt(1.0, QColor(0xB0, 0x7D, 0x10));
        p.setPen(QPen(QColor(0x8A, 0x5C, 0x05), 1.0));
        p.setBrush(g);
        p.drawPath(path);
        p.setPen(QPen(QColor(255, 255, 255, 140), 1.0));
        p.drawLine(QPointF(left + slant + 1.5, top + 1.5),
                   QPointF(left + barW - slant - 1.5, top + 1.5));
    };
    const qreal bottomTop = box.bottom() - barH;
    bar(box.left(), bottomTop);
    bar(box.left() + barW + 2, bottomTop);
    bar(box.left() + (barW + 2) / 2, bottomTop - barH - 1);
}

QImage drawBanner(int scale = 1)
{
    QImage img(bannerSize * scale, QImage::Format_RGB32);
    img.setDevicePixelRatio(scale);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const int tabTop = tabTopClient - bannerTop;
    const int tabBottom = tabBottomClient - bannerTop; // last row of a tab
    const QColor tabEdge(0x9C, 0xB4, 0xD0);
    const QColor tabFoot(0xEC, 0xF2, 0xF9);

    QLinearGradient band(0, 0, 0, tabBottom + 1);
    band.setColorAt(0.0, QColor(0xFC, 0xFD, 0xFE));
    band.setColorAt(1.0, QColor(0xD6, 0xE3, 0xF1));
    p.fillRect(QRect(0, 0, bannerSize.width(), tabBottom + 1), band);

    // Below the tabs: a base the tabs open onto, a rule where there is no tab, a gold edge.
    p.fillRect(QRect(0, tabBottom + 1, bannerSize.width(), bannerSize.height() - tabBottom - 1),
               tabFoot);
    p.fillRect(QRect(0, tabBottom + 1, bannerSize.width(), 1), tabEdge);
    p.fillRect(QRect(0, bannerSize.height() - 1, bannerSize.width(), 1), QColor(0xC8, 0x9B, 0x2C));

    for (const auto &[left, width] : tabSpans) {
        const QRectF tab(left + 0.5, tabTop + 0.5, width - 1.0, tabBottom - tabTop + 8.0);
        QPainterPath shape;
        shape.addRoundedRect(tab, 4.0, 4.0);
        // Clipped one row below the tab, so it opens onto the base: no rule under it.
        QLinearGradient fill(0, tabTop, 0, tabBottom + 1);
        fill.setColorAt(0.0, Qt::white);
        fill.setColorAt(1.0, tabFoot);
        p.save();
        p.setClipRect(QRect(left, tabTop, width, tabBottom - tabTop + 2));
        p.setPen(QPen(tabEdge, 1.0));
        p.setBrush(fill);
        p.drawPath(shape);
        p.restore();
    }

    paintGoldBars(p, QRectF(12.5, 14.5, 36, 24));

    QFont title(u"WenQuanYi Micro Hei"_s);
    title.setPixelSize(21);
    title.setBold(true);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    p.setFont(title);
    const QRect textBox(56, 10, 138, 32);
    p.setPen(QColor(255, 255, 255, 200));
    p.drawText(textBox.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, u"黄金行情"_s);
    QLinearGradient ink(0, textBox.top() + 6, 0, textBox.bottom() - 6);
    ink.setColorAt(0.0, QColor(0xB8, 0x82, 0x12));
    ink.setColorAt(1.0, QColor(0x7A, 0x4C, 0x02));
    p.setPen(QPen(QBrush(ink), 1.0));
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter, u"黄金行情"_s);
    return img;
}

bool save(const QImage &img, const QDir &dir, const QString &name, const char *format, int quality)
{
    const QString path = dir.filePath(name);
    if (!img.save(path, format, quality)) {
        std::fprintf(stderr, "makeimages: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), img.width(), img.height());
    return true;
}

/// Writes @p images as one Windows icon file, each as a 32-bit bitmap with its AND mask, the
/// form every Windows version and resource compiler reads.
bool saveIco(const QList<QImage> &images, const QDir &dir, const QString &name)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint16(0) << quint16(1) << quint16(images.size());

    QList<QByteArray> bitmaps;
    quint32 offset = 6 + 16 * quint32(images.size());
    for (const QImage &source : images) {
        const QImage img = source.convertToFormat(QImage::Format_ARGB32);
        const int w = img.width();
        const int h = img.height();
        const int maskStride = ((w + 31) / 32) * 4;
        QByteArray bitmap;
        QDataStream bmp(&bitmap, QIODevice::WriteOnly);
        bmp.setByteOrder(QDataStream::LittleEndian);
        // The height counts the colour rows and the mask rows together.
        bmp << quint32(40) << qint32(w) << qint32(2 * h) << quint16(1) << quint16(32) << quint32(0)
            << quint32(w * h * 4 + maskStride * h) << qint32(0) << qint32(0) << quint32(0)
            << quint32(0);
        // Rows bottom-up, each pixel as blue, green, red, alpha (not premultiplied).
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                const QRgb px = img.pixel(x, y);
                bmp << quint8(qBlue(px)) << quint8(qGreen(px)) << quint8(qRed(px))
                    << quint8(qAlpha(px));
            }
        }
        for (int y = h - 1; y >= 0; --y) {
            QByteArray row(maskStride, '\0');
            for (int x = 0; x < w; ++x) {
                if (qAlpha(img.pixel(x, y)) == 0)
                    row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
            }
            bmp.writeRawData(row.constData(), int(row.size()));
        }
        out << quint8(w < 256 ? w : 0) << quint8(h < 256 ? h : 0) << quint8(0) << quint8(0)
            << quint16(1) << quint16(32) << quint32(bitmap.size()) << offset;
        offset += quint32(bitmap.size());
        bitmaps << bitmap;
    }
    for (const QByteArray &bitmap : bitmaps)
        out.writeRawData(bitmap.constData(), int(bitmap.size()));

    const QString path = dir.filePath(name);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        std::fprintf(stderr, "makeimages: cannot write %s\n", qPrintable(path));
        return false;
    }
    QStringList sizes;
    for (const QImage &img : images)
        sizes << u"%1x%2"_s.arg(img.width()).arg(img.height());
    std::printf("%s %s\n", qPrintable(path), qPrintable(sizes.join(u' ')));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The source file's own path leads to the source tree when no folder is given.
    const QString folder = args.size() > 1
        ? args.at(1)
        : QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(u"../../resources"_s);
    const QDir dir(QDir::cleanPath(folder));
    if (!dir.exists() && !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "makeimages: cannot create %s\n", qPrintable(dir.path()));
        return 1;
    }

    const QImage strip = drawStrip(false);
    const QImage indicator = drawStrip(true).copy(indicatorRect);
    bool ok = save(strip, dir, u"strip.jpg"_s, "JPG", jpegQuality);
    ok = save(indicator, dir, u"indicator.jpg"_s, "JPG", jpegQuality) && ok;
    ok = save(drawTrayIcon(), dir, u"trayicon.png"_s, "PNG", -1) && ok;
    ok = save(drawBanner(), dir, u"banner.jpg"_s, "JPG", jpegQuality) && ok;
    // The same pictures at twice the density, which Qt picks on screens scaled by 2.
    const QRect indicator2x(indicatorRect.topLeft() * 2, indicatorRect.size() * 2);
    ok = save(drawStrip(false, 2), dir, u"strip@2x.jpg"_s, "JPG", jpegQuality) && ok;
    ok = save(drawStrip(true, 2).copy(indicator2x), dir, u"indicator@2x.jpg"_s, "JPG", jpegQuality)
        && ok;
    ok = save(drawTrayIcon(32), dir, u"trayicon@2x.png"_s, "PNG", -1) && ok;
    ok = save(drawBanner(2), dir, u"banner@2x.jpg"_s, "JPG", jpegQuality) && ok;
    ok = save(drawTrayIcon(64), dir, u"goldticker-64.png"_s, "PNG", -1) && ok;
    ok = saveIco({drawTrayIcon(16), drawTrayIcon(32), drawTrayIcon(48)}, dir, u"goldticker.ico"_s)
        && ok;
    return ok ? 0 : 1;
}
