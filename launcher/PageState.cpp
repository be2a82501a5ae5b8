/*
 * Decides the button bar and the information page's one-line summary from the run status and each
 * copy program's last status byte. PageFor sets visibility and captions per page, and SummaryText
 * picks which database the sentence names.
 */
#include "PageState.h"

#include "ovMigMsg.h"

namespace {

const QString kSuccess = QStringLiteral("Die Migration der %1 wurde erfolgreich durchgeführt");
const QString kError = QStringLiteral("Bei der Migration der %1 ist ein Fehler aufgetreten");
const QString kBoth = QStringLiteral("Orvanto Datenbanken");
const QString kData = QStringLiteral("Orvanto Datenbank");
const QString kImages = QStringLiteral("Orvanto Bilderdatenbank");

}  // namespace

QString SummaryText(quint8 dataStatus, quint8 imgStatus) {
    if (dataStatus == msFinished && imgStatus == msFinished) return kSuccess.arg(kBoth);
    // The program that reported its error is named; when neither did, the one that did not
    // end in success (it died, or was stopped); both when both did.
    bool dataFailed = dataStatus == msError;
    bool imgFailed = imgStatus == msError;
    if (!dataFailed && !imgFailed) {
        dataFailed = dataStatus != msFinished;
        imgFailed = imgStatus != msFinished;
    }
    if (dataFailed && imgFailed) return kError.arg(kBoth);
    return kError.arg(dataFailed ? kData : kImages);
}

PageState PageFor(int page, quint8 status, quint8 dataStatus, quint8 imgStatus) {
    PageState s;
    s.page = page;
    s.startVisible = page == LauncherPage::Start;
    // The send button shows on the information page after every run except a cancelled one.
    s.sendVisible = page == LauncherPage::Info && status != RunStatus::Cancelled;
    s.cancelCaption = QStringLiteral("Abbrechen");
    if (page == LauncherPage::Info) {
        s.cancelCaption = QStringLiteral("S&chließen");
        s.logVisible = status != RunStatus::Cancelled;
        // Only an ended or failed run gets a summary; a cancelled run gets its fixed sentence, and
        // any other status leaves info empty.
        if (status == RunStatus::Finished || status == RunStatus::Failed)
            s.info = SummaryText(dataStatus, imgStatus);
        else if (status == RunStatus::Cancelled)
            s.info = QStringLiteral("Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen");
    }
    return s;
}
