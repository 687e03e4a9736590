/*
 * Writing the url property runs setUrl(), which calls the opener first and then rewrites the
 * label.
 */
#include "portal/externalbrowser.h"

#include "platform/desktop/desktop.h"

using namespace Qt::StringLiterals;

ExternalBrowserView::ExternalBrowserView(QWidget *parent, Opener opener)
    : QLabel(parent)
    , m_opener(opener ? std::move(opener) : Opener(&Desktop::openUrl))
{
    // Keeps markup characters in an address from being rendered as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(8);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void ExternalBrowserView::setUrl(const QUrl &url)
{
    m_url = url;
    const QString address = url.toString();
    // If this throws, url() already gives the new address but the label keeps its old text.
    m_opener(address);
    setText(u"本版本没有内置浏览器，已在默认浏览器中打开：%1"_s.arg(address));
}
