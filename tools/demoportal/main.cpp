// A local stand-in for the portal and forum hosts: serves the quote feed and small demo pages
// over HTTP/1.1 on 127.0.0.1 only, so the ticker and the portal window can run without the
// real hosts. Every response closes its connection.

#include "goldconfig.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QLocale>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Longest request head accepted, without the blank line that ends it. readRequest() applies it
// twice: to a buffer with no end of head yet, and to a head that arrived complete but too long.
// Exactly 16384 bytes still pass.
constexpr qsizetype maxHeadBytes = 16 * 1024;
// Largest announced body that a refused request may finish sending before its 405; a longer one is
// answered at once, which also bounds what m_buffer has to hold.
constexpr qint64 maxDrainedBody = 1024 * 1024;
// Counted from the accept, not from the last byte received. A silent client can use two such
// periods: one until its 408 and one to take it.
constexpr int connectionTimeoutMs = 10'000;
// Turns dollars per ounce into renminbi per gram: 2860.00 at a rate of 7.24 gives 2860 * 7.24 /
// 31.1035, about 665.73.
constexpr double gramsPerTroyOunce = 31.1035;

/// Port of a "host[:port]" setting; 80 when it names none, -1 when the port is not a number.
int portOfHost(const QString &host)
{
    const qsizetype colon = host.lastIndexOf(u':');
    // A "]" after the last colon means that colon belongs to a bracketed IPv6 address: "[::1]"
    // gives 80, while "[::1]:8080" goes on to give 8080.
    if (colon < 0 || host.indexOf(u']', colon) >= 0)
        return 80;
    bool ok = false;
    const int port = host.mid(colon + 1).toInt(&ok);
    // A bare trailing colon leaves an empty string, which toInt() rejects, so "host:" gives -1.
    // Port 0 is let through and later means any free port.
    return ok && port >= 0 && port <= 65535 ? port : -1;
}

/// A pair of quotes that wander like a market: dollars per ounce, and renminbi per gram
/// following it through a slowly moving exchange rate, so the two move together loosely.
class QuoteWalk
{
public:
    QuoteWalk()
        : m_rng(QRandomGenerator::global()->generate())
    {
        // Starts between 2830 and 2890, so each run opens at a different price. The rate and
        // spread already hold their member defaults here, which rmbNow() needs. Both trend letters
        // stay 'R' until the first step().
        m_walkUsd = usdCentre + std::uniform_real_distribution<double>(-30.0, 30.0)(m_rng);
        m_usd = cents(m_walkUsd);
        m_rmb = cents(rmbNow());
    }

    // Advances the hidden walk first, then derives the published prices and letters from it.
    // Requests between two steps therefore all see the same quotes.
    void step()
    {
        std::normal_distribution<double> noise(0.0, 1.0);
        // Each part drifts back towards its centre so the walk stays in its plausible range.
        m_walkUsd += 1.6 * noise(m_rng) + 0.02 * (usdCentre - m_walkUsd);
        // The clamped value is stored back, so a run of large moves cannot pile up beyond the
        // limits. The pull above is 2% of the distance: at 2960 it takes off 2 dollars per step,
        // against noise of about 1.6.
        m_walkUsd = std::clamp(m_walkUsd, 2000.0, 3000.0);
        m_rate += 0.0015 * noise(m_rng) + 0.05 * (rateCentre - m_rate);
        // An offset in renminbi per gram that loses a tenth of itself each step. It lets the
        // renminbi price stray briefly from the converted dollar price, so the two letters can
        // differ.
        m_spread += 0.15 * noise(m_rng) - 0.1 * m_spread;
        // The letters compare the prices as published, to the cent.
        const double usd = cents(m_walkUsd);
        // Has to follow the three updates above, since rmbNow() reads the walk, the rate and the
        // spread.
        const double rmb = cents(rmbNow());
        // Both letters are taken before m_usd and m_rmb are overwritten; afterwards old and new
        // would be equal and each letter would be 'R'.
        m_usdTrend = trend(m_usd, usd);
        m_rmbTrend = trend(m_rmb, rmb);
        m_usd = usd;
        m_rmb = rmb;
    }

    /// The feed's text: each price with two decimals and its trend letter, "|" between, CR LF.
    QByteArray feedText() const
    {
        // Renminbi comes first, for example "665.73R|2860.00U" and CR LF. QByteArray::number()
        // ignores the locale, so the decimal separator stays a point on any system.
        return QByteArray::number(m_rmb, 'f', 2) + m_rmbTrend + '|'
            + QByteArray::number(m_usd, 'f', 2) + m_usdTrend + "\r\n";
    }

    double rmb() const { return m_rmb; }
    double usd() const { return m_usd; }
    char rmbTrend() const { return m_rmbTrend; }
    char usdTrend() const { return m_usdTrend; }

private:
    static constexpr double usdCentre = 2860.0;
    static constexpr double rateCentre = 7.24;

    // Applied to the published copies, not to m_walkUsd, so moves smaller than a cent still add up
    // over several steps.
    static double cents(double v) { return std::round(v * 100.0) / 100.0; }
    static char trend(double before, double now)
    {
        // 'U' is up, 'D' down and 'R' unchanged. Comparing doubles for equality works because both
        // sides went through cents(), which gives the same double for the same number of cents.
        return now > before ? 'U' : now < before ? 'D' : 'R';
    }
    double rmbNow() const
    {
        // Limits just the result, unlike the clamp in step(); the walk, rate and spread behind it
        // keep their values.
        return std::clamp(m_walkUsd * m_rate / gramsPerTroyOunce + m_spread, 600.0, 1100.0);
    }

    std::mt19937 m_rng;
    // The unrounded state of the walk. The feed and the pages show m_usd and m_rmb instead, which
    // change together in step().
    double m_walkUsd = usdCentre;
    double m_rate = rateCentre;
    double m_spread = 0;
    double m_usd = 0;
    double m_rmb = 0;
    char m_rmbTrend = 'R';
    char m_usdTrend = 'R';
};

enum class Site { Portal, Forum };

// One instance, inside main()'s Options, is shared by reference with both servers and their
// connections. Once listenAndAnnounce() has stored the real ports, the page links carry them, even
// when 0 was asked for.
struct Ports
{
    quint16 portal = 0;
    quint16 forum = 0;
};

struct Response
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // Complete header lines, each with its own CR LF, because send() pastes them in directly
    // before "Connection: close". Empty when there are none.
    QByteArray extraHeaders;
};

// Used for the status line and for the heading in plainError(), so a new status code needs its
// phrase added here once.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    default:
        return "Error";
    }
}

const QByteArray htmlType = "text/html; charset=utf-8";

// The port is spelled out so that the link also leads to the portal from a forum page. The path
// has to begin with "/".
QString portalUrl(const Ports &ports, const QString &path)
{
    return u"http://127.0.0.1:"_s + QString::number(ports.portal) + path;
}

/// The frame all pages share: the demo notice, the navigation, then @p content.
QByteArray htmlPage(const Ports &ports, const QString &title, const QString &content,
                    const QString &head = {})
{
    const QString forum = u"http://127.0.0.1:"_s + QString::number(ports.forum) + u"/?zem"_s;
    const QString nav = u"<a href=\""_s + portalUrl(ports, u"/?zem"_s)
        + u"\">首页</a>"
          u"<a href=\""_s
        + forum
        + u"\">论坛</a>"
          u"<a href=\"/tarvo/news.html?zem\">即时新闻</a>"
          u"<a href=\"/html/hjjg.html?zem\">黄金价格</a>"
          u"<a href=\"/tarvo/etf.html?zem\">ETF持仓</a>"
          u"<a href=\"/tarvo/shuju.html?zem\">黄金数据</a>"
          u"<a href=\"/html/hjkh.html?zem\">在线开户</a>"
          u"<a href=\"/notice.html\">公告</a>"_s;
    // The title, head and content go in unescaped. Callers pass fixed HTML and formatted numbers;
    // text taken from a request would have to be escaped first.
    const QString page = u"<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n"
                         u"<meta charset=\"utf-8\">\n<title>"_s
        + title
        + u" - 本地演示</title>\n"
          u"<style>\n"
          u"body{margin:0;font:14px/1.6 \"WenQuanYi Micro Hei\",\"Microsoft YaHei\",sans-serif;"
          u"color:#222;background:#f4f6f9}\n"
          u".demo{background:#fff4d6;border-bottom:1px solid #e3c67a;color:#7a5200;"
          u"padding:6px 16px;font-size:13px}\n"
          u"header{background:linear-gradient(#2f6aa6,#1e5085);color:#fff;padding:10px 16px}\n"
          u"header h1{margin:0;font-size:20px}\n"
          u"nav{background:#e8eef6;border-bottom:1px solid #b9cce0;padding:6px 16px}\n"
          u"nav a{margin-right:16px;color:#1e4f85;text-decoration:none}\n"
          u"main{max-width:880px;margin:16px auto;background:#fff;border:1px solid #d5dde8;"
          u"padding:12px 20px}\n"
          u"h2{font-size:17px;border-left:4px solid #c89b2c;padding-left:8px}\n"
          u"table{border-collapse:collapse;width:100%}\n"
          u"th,td{border:1px solid #d5dde8;padding:4px 8px;text-align:left}\n"
          u"th{background:#eef3f9}\n"
          u".up{color:#c0392b}.down{color:#1e8449}\n"
          u"footer{text-align:center;color:#888;font-size:12px;margin:16px}\n"
          u"</style>\n"_s
        + head
        + u"</head>\n<body>\n"
          u"<div class=\"demo\">本地演示服务器：本站内容均为演示用的虚构数据，不是真实行情，"
          u"不构成任何投资建议。</div>\n"
          u"<header><h1>黄金行情演示站</h1></header>\n<nav>"_s
        + nav + u"</nav>\n<main>\n<h2>"_s + title + u"</h2>\n"_s + content
        + u"</main>\n<footer>本地演示 · 127.0.0.1 · 仅供界面测试</footer>\n</body>\n</html>\n"_s;
    return page.toUtf8();
}

// Returns two cells, the price with its arrow and the unit; the caller supplies the row and its
// first cell. A rise is shown in red and a fall in green, through the "up" and "down" classes of
// htmlPage().
QString trendCell(double value, char letter, const QString &unit)
{
    const QString arrow = letter == 'U' ? u"↑"_s : letter == 'D' ? u"↓"_s : u"→"_s;
    const QString cls = letter == 'U' ? u"up"_s : letter == 'D' ? u"down"_s : QString();
    return u"<td class=\""_s + cls + u"\">"_s + QString::number(value, 'f', 2) + u" "_s + arrow
        + u"</td><td>"_s + unit + u"</td>"_s;
}

QString quoteTable(const QuoteWalk &quotes)
{
    // The time at which the page is built, not that of the last quote change.
    const QString time = QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss"_s);
    return u"<table><tr><th>品种</th><th>最新价</th><th>单位</th></tr>"
           u"<tr><td>本币金</td>"_s
        + trendCell(quotes.rmb(), quotes.rmbTrend(), u"元/克"_s) + u"</tr><tr><td>美元金</td>"_s
        + trendCell(quotes.usd(), quotes.usdTrend(), u"美元/盎司"_s)
        + u"</tr></table>\n<p>更新时间："_s + time + u"（演示数据每隔几秒随机变动）</p>\n"_s;
}

// Matches the path exactly, with case and without its query, which targetPath() has already cut
// off. An empty result means there is no such page, and route() turns it into a 404; a real page
// cannot be empty, since htmlPage() adds its frame.
QByteArray portalPage(const QString &path, const Ports &ports, const QuoteWalk &quotes)
{
    if (path == u"/") {
        return htmlPage(ports, u"首页"_s,
                        u"<p>欢迎来到黄金行情演示站。这是随行情小窗一起提供的本地演示服务器，"
                        u"用来在没有网络的情况下检查行情小窗和门户窗口的各项功能。</p>\n"
                        u"<h2>今日金价（演示）</h2>\n"_s
                            + quoteTable(quotes) + u"<p>上方导航中的栏目均为示例页面。</p>\n"_s);
    }
    if (path == u"/tarvo/news.html") {
        return htmlPage(ports, u"即时新闻"_s,
                        u"<ul>\n"
                        u"<li>【演示】早盘金价窄幅震荡，市场观望情绪浓厚</li>\n"
                        u"<li>【演示】美元指数小幅回落，贵金属获得支撑</li>\n"
                        u"<li>【演示】实物黄金需求平稳，金条销售环比持平</li>\n"
                        u"<li>【演示】央行公布外汇储备数据，黄金储备保持稳定</li>\n"
                        u"</ul>\n<p>以上标题均为虚构示例，仅用于演示页面排版。</p>\n"_s);
    }
    if (path == u"/html/hjjg.html") {
        // The refresh tag makes the browser fetch the page again every 5 seconds. With the default
        // step of 3000 ms, the quotes have normally moved by then.
        return htmlPage(ports, u"黄金价格"_s, quoteTable(quotes),
                        u"<meta http-equiv=\"refresh\" content=\"5\">\n"_s);
    }
    if (path == u"/tarvo/etf.html") {
        return htmlPage(ports, u"ETF持仓"_s,
                        u"<table><tr><th>日期</th><th>持仓量（吨）</th><th>增减（吨）</th></tr>\n"
                        u"<tr><td>第一日</td><td>870.25</td><td>+1.45</td></tr>\n"
                        u"<tr><td>第二日</td><td>871.70</td><td>+1.45</td></tr>\n"
                        u"<tr><td>第三日</td><td>869.97</td><td>-1.73</td></tr>\n"
                        u"<tr><td>第四日</td><td>869.97</td><td>0.00</td></tr>\n"
                        u"</table>\n<p>持仓数字为演示用的虚构数据。</p>\n"_s);
    }
    if (path == u"/tarvo/shuju.html") {
        return htmlPage(
            ports, u"黄金数据"_s,
            u"<table><tr><th>指标</th><th>前值</th><th>预期</th><th>公布</th></tr>\n"
            u"<tr><td>示例指标甲</td><td>2.1%</td><td>2.0%</td><td>2.2%</td></tr>\n"
            u"<tr><td>示例指标乙</td><td>51.3</td><td>50.8</td><td>50.5</td></tr>\n"
            u"<tr><td>示例指标丙</td><td>18.7万</td><td>17.5万</td><td>19.2万</td></tr>\n"
            u"</table>\n<p>以上均为演示数据。</p>\n"_s);
    }
    if (path == u"/html/hjkh.html") {
        return htmlPage(
            ports, u"在线开户"_s,
            u"<p>这是开户页面的演示版本，不收集任何信息，也无法真正开户。</p>\n"
            u"<form><p>姓名：<input disabled></p><p>手机：<input disabled></p>"
            u"<p><button type=\"button\" disabled>提交（演示）</button></p></form>\n"_s);
    }
    if (path == u"/notice.html") {
        return htmlPage(ports, u"公告"_s,
                        u"<p>如果软件无法正常使用，请下载最新版本。</p>\n"
                        u"<p>本页是公告页面的本地演示；正式版本的公告地址由构建设置决定。</p>\n"_s);
    }
    return {};
}

QByteArray forumPage(const Ports &ports)
{
    return htmlPage(
        ports, u"论坛"_s,
        u"<table><tr><th>主题</th><th>回复</th><th>最后发表</th></tr>\n"
        u"<tr><td>【演示】新手入门：如何看懂金价走势</td><td>12</td><td>演示用户甲</td></tr>\n"
        u"<tr><td>【演示】本周行情讨论帖</td><td>48</td><td>演示用户乙</td></tr>\n"
        u"<tr><td>【演示】行情小窗使用心得</td><td>7</td><td>演示用户丙</td></tr>\n"
        u"</table>\n<p>这是论坛首页的本地演示，帖子均为虚构。</p>\n"_s);
}

Response notFound(const Ports &ports)
{
    return {404,
            htmlType,
            htmlPage(ports, u"页面不存在"_s, u"<p>演示服务器上没有这个页面（404）。</p>\n"_s),
            {}};
}

Response route(Site site, const QByteArray &path, const Ports &ports, const QuoteWalk &quotes)
{
    // Latin-1 maps every byte to one character, so this cannot fail on odd input. Percent escapes
    // are not decoded, so an escaped spelling of a known path ends in a 404.
    const QString p = QString::fromLatin1(path);
    if (site == Site::Forum)
        return p == u"/" ? Response {200, htmlType, forumPage(ports), {}} : notFound(ports);
    // The feed is answered before the HTML pages because it has its own type and asks caches to
    // check back before reusing it. Its text is plain ASCII, which has the same bytes in GB2312.
    if (p == u"/wap/txt/zem.txt")
        return {200, "text/plain; charset=GB2312", quotes.feedText(),
                "Cache-Control: no-cache\r\n"};
    const QByteArray page = portalPage(p, ports, quotes);
    return page.isEmpty() ? notFound(ports) : Response {200, htmlType, page, {}};
}

// For errors found before a path is routed, and for the timeout. It needs neither the ports nor
// the shared page frame.
Response plainError(int status, const QByteArray &extraHeaders = {})
{
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return {status, htmlType,
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title
                + "</title></head><body><h1>" + title + "</h1></body></html>\n",
            extraHeaders};
}

/// The path of a request target: origin form ("/a?b", or "?b" from a client that forgot the
/// slash) or absolute form ("http://h/a?b"). Empty when the target is neither.
QByteArray targetPath(QByteArray target)
{
    if (target.startsWith("http://") || target.startsWith("https://")) {
        // The search starts behind the "//" of the scheme, so the first slash found is the one
        // that ends the host.
        const qsizetype slash = target.indexOf('/', target.indexOf("//") + 2);
        const qsizetype query = target.indexOf('?', target.indexOf("//") + 2);
        if (slash < 0 || (query >= 0 && query < slash))
            target = '/' + (query >= 0 ? target.mid(query) : QByteArray());
        else
            target = target.mid(slash);
    }
    if (target.startsWith('?'))
        target.prepend('/');
    // Rejects forms such as "*" or "h:80"; handleHead() answers the empty result with a 400.
    if (!target.startsWith('/'))
        return {};
    // The query is cut first and the fragment next, so either order in the target works: "/a?b#c"
    // and "/a#b?c" both give "/a".
    const qsizetype end = target.indexOf('?');
    QByteArray path = end < 0 ? target : target.left(end);
    const qsizetype fragment = path.indexOf('#');
    return fragment < 0 ? path : path.left(fragment);
}

/// One client connection: reads one request head, answers it and closes.
class Connection : public QObject
{
    Q_OBJECT
public:
    // The socket is the parent, so deleting it also deletes this object and its timer. The ports
    // and quotes are kept by reference and have to outlive every connection; main() owns both.
    Connection(QTcpSocket *socket, Site site, const Ports &ports, const QuoteWalk &quotes)
        : QObject(socket)
        , m_socket(socket)
        , m_site(site)
        , m_ports(ports)
        , m_quotes(quotes)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::readRequest);
        // Deferred, because the signal comes from inside the socket's own code. An error and a
        // disconnect may both request it, and a repeated deleteLater() does no harm.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, &Connection::timedOut);
        m_timeout.start(connectionTimeoutMs);
    }

private:
    void readRequest()
    {
        // Read even when the answer is already out: the bytes are dropped, since closing a TCP
        // socket with unread data can reset the connection and cost the client its answer.
        const QByteArray data = m_socket->readAll();
        if (m_answered)
            return;
        m_buffer += data;
        // The head was handled in an earlier call and refused; what is still awaited is the rest
        // of the body, counted from the start of m_buffer.
        if (m_drainUntil >= 0) {
            if (m_buffer.size() >= m_drainUntil)
                send(m_pending);
            return;
        }
        qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        qsizetype bodyStart = headEnd + 4;
        const qsizetype bareEnd = m_buffer.indexOf("\n\n");
        // Bare LF line ends are accepted too, and whichever blank line comes first ends the head.
        // For "GET / HTTP/1.0" followed by two LFs, headEnd is 14 and bodyStart 16.
        if (bareEnd >= 0 && (headEnd < 0 || bareEnd < headEnd)) {
            headEnd = bareEnd;
            bodyStart = bareEnd + 2;
        }
        if (headEnd < 0) {
            if (m_buffer.size() > maxHeadBytes)
                send(plainError(400));
            return;
        }
        // Needed besides the check above, because an oversized head and its blank line can arrive
        // in the same read.
        if (headEnd > maxHeadBytes) {
            send(plainError(400));
            return;
        }
        handleHead(m_buffer.left(headEnd), bodyStart);
    }

    void handleHead(const QByteArray &head, qsizetype bodyStart)
    {
        // Splitting at LF and then dropping a trailing CR handles both kinds of line end, even
        // mixed in one head.
        QList<QByteArray> lines = head.split('\n');
        for (QByteArray &line : lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
        const QList<QByteArray> parts = lines.first().split(' ');
        // Exactly three parts are required, so a doubled space, which yields an empty fourth part,
        // is a 400, as is a request line without a version.
        if (parts.size() != 3 || parts.at(0).isEmpty() || !parts.at(2).startsWith("HTTP/1.")) {
            send(plainError(400));
            return;
        }
        const QByteArray &method = parts.at(0);
        // Set before any answer to a well-formed request line, because send() uses it to leave out
        // the body.
        m_head = method == "HEAD";
        if (method != "GET" && !m_head) {
            // Wait for a short body to arrive before answering, so closing the connection
            // does not reset it under the client's feet while it is still sending.
            m_pending = plainError(405, "Allow: GET, HEAD\r\n");
            const qint64 length = contentLength(lines);
            // With the body starting at 60 and a length of 20, the answer waits until the buffer
            // holds 80 bytes. A missing, unreadable or too large length, or a body that is already
            // complete, is answered at once. The size limit also keeps the sum from overflowing.
            if (length > 0 && length <= maxDrainedBody && m_buffer.size() < bodyStart + length) {
                m_drainUntil = bodyStart + length;
                return;
            }
            send(m_pending);
            return;
        }
        const QByteArray path = targetPath(parts.at(1));
        send(path.isEmpty() ? plainError(400) : route(m_site, path, m_ports, m_quotes));
    }

    // Takes the first Content-Length line, ignoring case, and skips the request line at index 0.
    // Gives 0 when there is none and -1 when the value is not a number; the caller waits for
    // neither.
    static qint64 contentLength(const QList<QByteArray> &lines)
    {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            if (colon > 0 && lines.at(i).left(colon).trimmed().toLower() == "content-length") {
                bool ok = false;
                const qint64 n = lines.at(i).mid(colon + 1).trimmed().toLongLong(&ok);
                return ok ? n : -1;
            }
        }
        return 0;
    }

    /// A silent client gets a 408; one that does not take its answer in time is cut off.
    void timedOut()
    {
        // An answer was queued but the connection is still open. abort() drops the unsent data and
        // closes at once, where disconnectFromHost() would go on waiting for the client.
        if (m_answered) {
            m_socket->abort();
            return;
        }
        send(plainError(408));
        // Gives the client a fresh period to take the 408. Other answers do not restart the timer;
        // they have what is left of the first period.
        m_timeout.start(connectionTimeoutMs);
    }

    // Called once per connection. Setting m_answered first makes readRequest() discard later input
    // and turns the next timeout into an abort.
    void send(const Response &r)
    {
        m_answered = true;
        const QByteArray date
            = QLocale::c()
                  .toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s)
                  .toLatin1();
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status)
            + "\r\nDate: " + date + "\r\nServer: demoportal\r\nContent-Type: " + r.contentType
            + "\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\n" + r.extraHeaders
            + "Connection: close\r\n\r\n";
        if (!m_head)
            out += r.body;
        m_socket->write(out);
        // Closes after the queued bytes have been written, so the answer is not cut short; the
        // disconnected signal then leads to the deletion.
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    Site m_site;
    const Ports &m_ports;
    const QuoteWalk &m_quotes;
    QTimer m_timeout;
    QByteArray m_buffer;
    Response m_pending;
    // Total size m_buffer has to reach, head included, before m_pending is sent; -1 while no body
    // is awaited.
    qsizetype m_drainUntil = -1;
    bool m_head = false;
    bool m_answered = false;
};

class Server : public QTcpServer
{
    Q_OBJECT
public:
    Server(Site site, const Ports &ports, const QuoteWalk &quotes)
        : m_site(site)
        , m_ports(ports)
        , m_quotes(quotes)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. The new object is not leaked: it belongs to its socket.
            while (QTcpSocket *socket = nextPendingConnection())
                new Connection(socket, m_site, m_ports, m_quotes);
        });
    }

private:
    Site m_site;
    const Ports &m_ports;
    const QuoteWalk &m_quotes;
};

#ifdef Q_OS_UNIX
// The handler writes to end 0 and the event loop watches end 1. Global because a signal handler
// receives nothing but the signal number.
int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    if (::write(signalPipe[0], &byte, 1) < 0) {
        // Nothing can be done inside a signal handler; the next signal tries again.
    }
}

/// SIGINT and SIGTERM end the event loop through a socket pair, the one safe way out of a
/// signal handler.
bool quitOnTerminationSignals(QCoreApplication &app)
{
    // The pair has to exist before the handlers are installed below, or an early signal would
    // write to descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    // A signal that arrives before exec() is not lost: its byte waits in the socket and the
    // notifier fires once the loop runs.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are resumed instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0
        && ::sigaction(SIGTERM, &action, nullptr) == 0;
}
#endif

// The fallback counts only when the option is absent, so a configured host with a bad port, given
// as -1, can still be overridden on the command line. On failure *port is left as it was.
bool parsePort(QCommandLineParser &parser, const QCommandLineOption &option, int fallback,
               quint16 *port)
{
    int value = fallback;
    if (parser.isSet(option)) {
        bool ok = false;
        value = parser.value(option).toInt(&ok);
        if (!ok)
            value = -1;
    }
    if (value < 0 || value > 65535) {
        std::fprintf(stderr, "demoportal: bad port for --%s\n", qPrintable(option.names().first()));
        return false;
    }
    *port = quint16(value);
    return true;
}

/// What the command line asks for.
struct Options
{
    Ports ports;
    int stepMs = 0;
    int quitAfterMs = -1; ///< -1: runs until a signal ends it
};

/// Reads the command line into \a options; false after telling stderr what is wrong.
bool parseOptions(const QCoreApplication &app, Options *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Serves the quote feed and demo portal pages on 127.0.0.1."_s);
    parser.addHelpOption();
    const QCommandLineOption portalPortOption(u"portal-port"_s,
                                              u"Port of the portal (0: any free port)."_s, u"N"_s);
    const QCommandLineOption forumPortOption(u"forum-port"_s,
                                             u"Port of the forum (0: any free port)."_s, u"N"_s);
    const QCommandLineOption quitAfterOption(
        u"quit-after"_s, u"End by itself after this many seconds."_s, u"SECONDS"_s);
    const QCommandLineOption stepOption(
        u"step-ms"_s, u"Milliseconds between quote changes (default 3000)."_s, u"MS"_s, u"3000"_s);
    parser.addOptions({portalPortOption, forumPortOption, quitAfterOption, stepOption});
    // Answers --help and unknown options by itself and ends the process, so the code below sees a
    // command line that parsed.
    parser.process(app);

    const int portalDefault = portOfHost(QString::fromLatin1(GoldConfig::portalHost));
    const int forumDefault = portOfHost(QString::fromLatin1(GoldConfig::forumHost));
    if (!parsePort(parser, portalPortOption, portalDefault, &options->ports.portal)
        || !parsePort(parser, forumPortOption, forumDefault, &options->ports.forum)) {
        return false;
    }
    bool ok = false;
    // Needs no isSet() check, since the option carries "3000" as its default. Zero is refused
    // below because a timer with that interval would fire without pause.
    options->stepMs = parser.value(stepOption).toInt(&ok);
    if (!ok || options->stepMs <= 0) {
        std::fprintf(stderr, "demoportal: bad value for --step-ms\n");
        return false;
    }
    if (parser.isSet(quitAfterOption)) {
        const double seconds = parser.value(quitAfterOption).toDouble(&ok);
        if (!ok || seconds < 0) {
            std::fprintf(stderr, "demoportal: bad value for --quit-after\n");
            return false;
        }
        // Fractions count: 0.5 becomes 500 ms. A value of 0 ends the program as soon as the event
        // loop runs.
        options->quitAfterMs = qRound(seconds * 1000);
    }
    return true;
}

/// Opens both sites on 127.0.0.1 and prints where they are; a port of 0 in \a ports becomes
/// the one the system chose. False after telling stderr which site could not listen.
bool listenAndAnnounce(Server &portal, Server &forum, Ports &ports)
{
    // The pointers lead back to the caller's ports, so the loop below can store the port each
    // server really got.
    const struct
    {
        Server *server;
        quint16 *port;
        const char *name;
    } sites[] = {{&portal, &ports.portal, "portal"}, {&forum, &ports.forum, "forum"}};
    for (const auto &s : sites) {
        if (!s.server->listen(QHostAddress(QHostAddress::LocalHost), *s.port)) {
            std::fprintf(stderr, "demoportal: cannot listen on 127.0.0.1:%u for the %s: %s\n",
                         unsigned(*s.port), s.name, qPrintable(s.server->errorString()));
            return false;
        }
        *s.port = s.server->serverPort();
    }
    // A second loop, so that the addresses are printed once both sites are listening; a script
    // reading them sees both lines or none.
    for (const auto &s : sites)
        std::printf("demo %s on http://127.0.0.1:%u/\n", s.name, unsigned(*s.port));
    // Output to a pipe is buffered, and the program keeps running, so without this a waiting
    // reader might not get the addresses.
    std::fflush(stdout);
    return true;
}

} // namespace

// Exit status 2 means a bad command line and 1 a site that could not listen. Everything runs in
// one event loop on one thread, so a quote step cannot fall in the middle of building a page, and
// no locks are needed.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"demoportal"_s);

    Options options;
    if (!parseOptions(app, &options))
        return 2;
    if (options.quitAfterMs >= 0)
        QTimer::singleShot(options.quitAfterMs, &app, &QCoreApplication::quit);

#ifdef Q_OS_UNIX
    // Before the ports are printed: whoever reads them may signal at once.
    if (!quitOnTerminationSignals(app))
        std::fprintf(stderr, "demoportal: cannot catch SIGINT/SIGTERM\n");
#endif

    // Declared before the servers, as are the options, so that it is destroyed after them and
    // their references stay valid.
    QuoteWalk quotes;
    QTimer stepper;
    QObject::connect(&stepper, &QTimer::timeout, &app, [&quotes] { quotes.step(); });
    stepper.start(options.stepMs);

    // The ports may still be 0 at this point. The server keeps a reference, and no connection is
    // handled before exec(), by which time listenAndAnnounce() has filled them in.
    Server portal(Site::Portal, options.ports, quotes);
    Server forum(Site::Forum, options.ports, quotes);
    if (!listenAndAnnounce(portal, forum, options.ports))
        return 1;
    return app.exec();
}

#include "main.moc"
