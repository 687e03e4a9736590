#pragma once

class QWidget;

namespace BrowserLoader {

/// Makes the embedded browser view (a web view with a "url" property that navigates) as a
/// child of \a parent. The browser engine is loaded with it, at the first call: a ticker whose
/// portal is never opened carries no engine in memory. Throws Failure when it cannot be loaded.
QWidget *createView(QWidget *parent);

} // namespace BrowserLoader
