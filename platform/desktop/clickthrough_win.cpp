// Windows: a window's WS_EX_TRANSPARENT, which Qt sets, is all; no one frames it.
#include "platform/desktop/clickthrough.h"

namespace ClickThrough {

void setForFrame(QWidget *, bool) { }

} // namespace ClickThrough
