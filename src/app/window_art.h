#pragma once
// The window's two drawn images, so nothing depends on an icon theme or files on disk.
#include <QIcon>
#include <QPixmap>

namespace tarn {

// The framed picture of the left panel: a port plug.
QPixmap Left_Picture();
// The refresh button's circular arrow.
QIcon Refresh_Icon();

} // namespace tarn
