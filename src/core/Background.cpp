#include "core/Background.h"

namespace vexo {

QThreadPool& backgroundPool() {
    // Not Qt's global pool, which needs the application object: the key derivation starts
    // before it.
    static QThreadPool pool;
    return pool;
}

}  // namespace vexo
