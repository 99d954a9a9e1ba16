#pragma once

#include <QString>

#include "settings/ProxySettings.h"

namespace vexo::update {

// How an update run reaches the user. The notices are delivered in the order they are given;
// each question returns the user's answer, or kCancelledAnswer as soon as the run is cancelled.
// The update worker implements it for the update window; tests give a scripted one.
class UpdateReporter {
public:
    virtual ~UpdateReporter() = default;

    // The progress bar: a range starts the positions again from 0; a range of 0 empties it.
    virtual void progress(int position) = 0;
    virtual void progressRange(int maximum) = 0;
    // The waiting bar in place of the progress bar, for work of unknown length.
    virtual void showWaiting() = 0;
    virtual void status(const QString& text) = 0;
    virtual void buttonCaption(const QString& text) = 0;
    // One line of the run's log (HTML allowed).
    virtual void infoLine(const QString& html) = 0;

    virtual int askYesNo(const QString& caption, const QString& text) = 0;
    virtual int showMessage(const QString& caption, const QString& text) = 0;
    virtual int askNetworkError(const QString& caption, const QString& text) = 0;
    // The two proxy dialogs edit the record in place; it is changed only on a positive answer.
    virtual int editProxyCredentials(settings::ProxySettings& record) = 0;
    virtual int editProxySettings(settings::ProxySettings& record) = 0;

    // Has the main window's pages reset on the UI thread and waits for it. Rethrows what the
    // reset threw; false when the wait was cancelled.
    virtual bool resetPages() = 0;

    // The main window shows the update results, or closes for the installer; the update window
    // closes. None of them waits.
    virtual void showUpdateResults() = 0;
    virtual void closeForInstaller() = 0;
    virtual void closeWindow() = 0;
};

}  // namespace vexo::update
