// The anchor the ticker's running costs are measured beside: the same visible strip without the
// feed. A frameless, always-on-top 286 x 31 tool window with a background picture, two captions
// and two quote labels in the strip's fonts, an 8 x 8 indicator shown and hidden every 1200 ms by
// two timers that enable each other, and a tray icon with a two-item menu.
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace {

QPixmap stripPicture()
{
    QPixmap picture(286, 31);
    QPainter p(&picture);
    QLinearGradient gradient(0, 0, 0, 31);
    gradient.setColorAt(0, QColor(0xA1, 0xCE, 0xEF));
    gradient.setColorAt(1, QColor(0x1E, 0x50, 0x85));
    p.fillRect(picture.rect(), gradient);
    p.setPen(QColor(0x10, 0x30, 0x60));
    p.drawRect(0, 0, 285, 30);
    return picture;
}

QPixmap dot(int size, QColor colour)
{
    QPixmap picture(size, size);
    picture.fill(QColor(0x1E, 0x50, 0x85));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    return picture;
}

QLabel *label(QWidget *parent, const QString &text, QPoint at, int pixelSize)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font(QStringLiteral("SimSun"));
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0xFD, 0xFD, 0xFD));
    label->setPalette(palette);
    label->setText(text);
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), {QStringLiteral("WenQuanYi Micro Hei")});

    QWidget strip(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    strip.setFixedSize(286, 31);
    auto *background = new QLabel(&strip);
    background->setPixmap(stripPicture());
    background->adjustSize();
    auto *indicator = new QLabel(&strip);
    indicator->setPixmap(dot(8, QColor(0xE2, 0xE4, 0x81)));
    indicator->move(275, 21);
    indicator->adjustSize();
    indicator->hide();
    label(&strip, QString::fromUtf8("本币金:  "), {8, 10}, 13);
    label(&strip, QString::fromUtf8("美元金:  "), {132, 10}, 13);
    label(&strip, QStringLiteral("1234.5\u2191"), {58, 8}, 15);
    label(&strip, QStringLiteral("280.2\u2193"), {182, 8}, 15);

    QSystemTrayIcon tray(QIcon(dot(16, QColor(0xF0, 0xC0, 0x20))));
    QMenu menu;
    menu.addAction(QStringLiteral("about"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("exit"));
    tray.setContextMenu(&menu);
    tray.show();

    QTimer lit;
    QTimer dark;
    for (QTimer *timer : {&lit, &dark}) {
        timer->setInterval(1200);
        timer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&lit, &QTimer::timeout, [&] {
        lit.stop();
        dark.start();
        indicator->show();
    });
    QObject::connect(&dark, &QTimer::timeout, [&] {
        dark.stop();
        lit.start();
        indicator->hide();
    });
    lit.start();

    strip.show();
    strip.move(QGuiApplication::primaryScreen()->geometry().center() - strip.rect().center());
    return QApplication::exec();
}
