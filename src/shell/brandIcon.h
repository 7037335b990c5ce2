#pragma once

#include <QIcon>

namespace quillmer {

// The client's mark, drawn in code (a stack of film frames on a blue tile) so it reads on light
// and dark panels at tray and window-icon sizes alike.
namespace BrandIcon {

QIcon icon();

} // namespace BrandIcon

} // namespace quillmer
