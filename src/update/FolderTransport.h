#pragma once

#include <QString>
#include <memory>

#include "update/HttpTransport.h"

namespace vexo::update {

// An update site copied into a folder (a USB stick, a network share; `vexo-admin mirror` makes
// one), read through the same client interface as the maker's server. A base URL
// "file:///media/stick/ctlg/" names it. A file answers 200 with its bytes and the headers its
// side file NAME.headers lists ("Data-state: encrypted"); a missing file answers 404, a folder
// that cannot be read fails as an unreachable server does, so the run reports both as it
// reports a broken server.
bool isFolderSource(const QString& baseUrl);

class FolderTransport : public HttpTransport {
public:
    std::unique_ptr<HttpClient> newClient() override;
};

}  // namespace vexo::update
