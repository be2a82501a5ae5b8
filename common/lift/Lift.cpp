/*
 * Builds a new database from the source by piping a backup stream straight into the engine's
 * restore service. A writer thread produces the stream into a byte-bounded queue. Meanwhile the
 * calling thread answers the service's requests for standard input from that queue. Failures on
 * either side, or a cancel, end in one German message, and the half-built target is then removed.
 * On success the target's access for others is removed.
 */
#include "Lift.h"

#include <ibase.h>

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <exception>
#include <optional>
#include <stdexcept>
#include <thread>

#include "BackupStream.h"
#include "Platform.h"
#include "StreamWriter.h"
#include "TextRepair.h"
#include "db/ByteBoundedQueue.h"
#include "db/DbError.h"
#include "db/Service.h"

namespace lift {

namespace {
// Bytes of stream written ahead of the restore.
constexpr size_t kQueueBytes = 8 * 1024 * 1024;
// The most the service takes in one answer (its length is 16 bits, with room for the item).
constexpr unsigned kMostPerAnswer = 65000;
// The engine's smallest page size.
constexpr int kSmallestPage = 4096;

std::string messageOf(const std::exception& e) { return e.what(); }

// The restore's refusals that an old file brings about, said in German beside its own words
// (which name gbak's switches, not ours).
std::string explanationOf(const db::DbError& e) {
    const QList<long>& codes = e.statusCodes();
    if (codes.contains(isc_gbak_invalid_metadata))
        return " – Beschreibungen oder Quelltexte im Katalog der alten Datenbank enthalten Zeichen, die kein "
               "gültiges UTF-8 sind";
    if (codes.contains(isc_gbak_invalid_data) || codes.contains(isc_malformed_string))
        return " – Texte einer Spalte mit dem Zeichensatz UNICODE_FSS sind kein gültiges UTF-8";
    return {};
}
}  // namespace

void Lift::run(const LiftProgress& progress, const std::atomic<bool>* cancel) {
    // An existing target is refused up front, since a failed run deletes the target file.
    if (QFile::exists(m_target))
        throw std::runtime_error("Die Zieldatei " + m_target.toStdString() + " existiert bereits");

    const HeaderFacts facts = m_source.header();
    TextRepair repair(m_legacyCodePage);
    repair.report = progress.textConverted;
    db::ByteBoundedQueue<std::string> queue(kQueueBytes);
    std::exception_ptr writerError;
    std::thread writer([&] {
        try {
            StreamWriter out([&](std::string&& part) {
                const size_t n = part.size();
                // A push fails once the queue is cancelled; throwing ends the stream write in the
                // writer thread, whose error is then kept in writerError.
                if (!queue.push(std::move(part), n)) throw std::runtime_error("abgebrochen");
            });
            StreamProgress sp;
            sp.relationStarted = progress.relationStarted;
            sp.rowWritten = progress.rowWritten;
            sp.percent = progress.percent;
            BackupStream(m_source, &repair)
                .write(out,
                       QDateTime::currentDateTime()
                           .toString(QStringLiteral("ddd MMM d HH:mm:ss yyyy"))
                           .toStdString(),
                       sp);
        } catch (...) {
            writerError = std::current_exception();
        }
        // finish runs on success and on failure alike, so pop eventually returns nothing and the
        // feeding loop sees the stream end.
        queue.finish();
    });

    std::string lastLine;
    std::string failure;
    bool streamEnded = false;
    try {
        db::Service service;
        db::ServiceAction action(isc_action_svc_restore);
        action.addString(isc_spb_dbname, m_target.toUtf8());
        action.addString(isc_spb_bkp_file, QByteArrayLiteral("stdin"));
        // Old files may have smaller pages than the engine allows: 1024 becomes 4096, 8192 stays.
        action.addInt(isc_spb_res_page_size, std::max(facts.pageSize, kSmallestPage));
        action.addInt(isc_spb_options, isc_spb_res_create);
        action.addTag(isc_spb_verbose);
        service.start(action);

        // A cancel or a failed writer ends the input: the restore then fails on its own and
        // the service is never left waiting.
        bool stopFeeding = false;
        std::string pending;  // taken from the queue, not yet handed over
        std::optional<QByteArray> answer;
        for (;;) {
            if (cancel && cancel->load() && !stopFeeding) {
                stopFeeding = true;
                failure = "vom Benutzer abgebrochen";
                queue.cancel();
            }
            // Each query hands over the previous answer, if any, and returns the service's new
            // output lines, whether it is done and how much input it wants.
            const db::Service::Reply reply = service.query(answer);
            answer.reset();
            for (const QString& line : reply.lines) {
                lastLine = line.toStdString();
                if (progress.restoreLine) progress.restoreLine(line);
            }
            if (reply.finished) break;
            if (!reply.stdinWanted) continue;
            // At most kMostPerAnswer bytes go per answer, whatever the service asks for.
            const size_t want = std::min<size_t>(reply.stdinWanted, kMostPerAnswer);
            // Parts are pulled until the request can be met; a part larger than the need leaves
            // its rest in pending for the next request.
            while (!stopFeeding && pending.size() < want && !streamEnded) {
                auto part = queue.pop();
                if (!part) {
                    streamEnded = true;
                    break;
                }
                pending += *part;
            }
            // After a cancel an empty answer is sent, so the restore sees its input end.
            if (stopFeeding) pending.clear();
            const size_t give = std::min(want, pending.size());
            answer = QByteArray(pending.data(), qsizetype(give));
            pending.erase(0, give);
        }
    } catch (const db::DbError& e) {
        if (failure.empty()) failure = messageOf(e) + explanationOf(e);
    } catch (const std::exception& e) {
        if (failure.empty()) failure = messageOf(e);
    }
    // Cancelling unblocks a writer still waiting on a full queue, e.g. after the service failed,
    // so join can return.
    queue.cancel();
    writer.join();
    // A writer error replaces the service's message, since the restore's failure then follows from
    // its cut-off input; a user cancel keeps its own message.
    if (writerError && failure != "vom Benutzer abgebrochen") {
        try {
            std::rethrow_exception(writerError);
        } catch (const std::exception& w) {
            failure = messageOf(w);
        }
    }
    // A restore that reports no error but left no file still counts as a failure.
    if (failure.empty() && !QFile::exists(m_target))
        failure = "die Wiederherstellung hat keine Datei angelegt";
    if (!failure.empty()) {
        // Any partial target is deleted before raising.
        QFile::remove(m_target);
        std::string text =
            "Die Datenbank " + m_target.toStdString() + " konnte nicht aufgebaut werden: " + failure;
        if (!lastLine.empty()) text += " (zuletzt: " + lastLine + ")";
        throw std::runtime_error(text);
    }
    Platform::removeOthersAccess(m_target);
}

}  // namespace lift
