#pragma once

#include <QEvent>

namespace vexo {

// The main window's two messages, posted (never sent) as Qt events; both carry no data.
inline constexpr QEvent::Type WM_CLOSE_FOR_INSTALLER =
    static_cast<QEvent::Type>(QEvent::User + 100);
inline constexpr QEvent::Type WM_SHOW_UPDATE_RESULTS =
    static_cast<QEvent::Type>(QEvent::User + 101);

}  // namespace vexo
