#pragma once

#include <QStringList>

class QWidget;

namespace BrowserLoader {

/// Makes the embedded browser view (a web view with a "url" property that navigates) as a
/// child of \a parent. The browser engine is loaded with it, at the first call: a ticker whose
/// portal is never opened carries no engine in memory. Where the module or its engine cannot be
/// loaded, the view is an ExternalBrowserView, which opens each address in the default browser.
QWidget *createView(QWidget *parent);

/// As createView(), looking for the module only at \a candidates (paths, with or without the
/// system's suffix).
QWidget *createView(QWidget *parent, const QStringList &candidates);

} // namespace BrowserLoader
