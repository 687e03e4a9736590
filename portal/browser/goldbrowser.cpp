// The embedded browser, in a module of its own so that the engine is loaded only when the
// portal window first navigates.
#include <QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget *goldCreateBrowserView(QWidget *parent)
{
    return new QWebEngineView(parent);
}
