#pragma once

#include <QLabel>
#include <QUrl>

#include <functional>

/// Stands in the portal's browser area where the embedded browser cannot be had (a build
/// without the engine, or a module or engine that does not load): each address it is given
/// opens in the system's default browser, and one line in the area says so.
class ExternalBrowserView : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(QUrl url READ url WRITE setUrl)

public:
    using Opener = std::function<void(const QString &url)>;

    /// \a opener opens an address; the default browser's (Desktop::openUrl) when none is given.
    explicit ExternalBrowserView(QWidget *parent, Opener opener = {});

    QUrl url() const { return m_url; }
    /// Opens \a url outside the program and tells so in the area.
    void setUrl(const QUrl &url);

private:
    QUrl m_url;
    Opener m_opener;
};
