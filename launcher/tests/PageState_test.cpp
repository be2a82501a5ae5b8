/*
 * Table tests for the two functions behind the launcher's pages. SummaryText turns the last
 * statuses of the data and image programs into the result sentence. PageFor turns page, run status
 * and both statuses into a PageState with button visibility, cancel caption and info text. Neither
 * needs a process or a window, so each case is one call checked field by field.
 */
#include "PageState.h"

#include <gtest/gtest.h>

#include "ovMigMsg.h"

// The summary names the program that failed: the one that reported its error, else the one
// that never reported success (killed, stopped); both when both did.
TEST(SummaryText, NamesTheProgramThatFailed) {
    // In this table 2 acts as success and 3 as a reported error, while 0 and 1 count as not having
    // reached success. A reported error outranks a missing success: {3, 1} names only the data
    // database, although the image side never succeeded either.
    const struct {
        quint8 data, img;
        const char* want;
    } cases[] = {
        {2, 2, "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt"},
        {3, 3, "Bei der Migration der Orvanto Datenbanken ist ein Fehler aufgetreten"},
        {3, 2, "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
        {3, 1, "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
        {3, 0, "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
        {2, 3, "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
        {1, 3, "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
        {0, 3, "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
        // no error reported: the program that did not reach its success took the run down
        {2, 1, "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
        {2, 0, "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
        {1, 2, "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
        {0, 2, "Bei der Migration der Orvanto Datenbank ist ein Fehler aufgetreten"},
        {1, 1, "Bei der Migration der Orvanto Datenbanken ist ein Fehler aufgetreten"},
        {0, 0, "Bei der Migration der Orvanto Datenbanken ist ein Fehler aufgetreten"},
    };
    for (const auto& c : cases) {
        // std::to_string promotes the quint8 values, so a failing case is labelled like 3/1 and
        // not by raw characters.
        SCOPED_TRACE(std::to_string(c.data) + "/" + std::to_string(c.img));
        EXPECT_EQ(SummaryText(c.data, c.img).toStdString(), c.want);
    }
}

// Only page 2 carries a summary, and there the run status picks it. Status 4 gives the cancel
// sentence even when both programs succeeded, 2 and 3 give the SummaryText result, and 7 leaves
// the info empty while send and log still show.
TEST(PageFor, ButtonsAndSummaryPerPageAndStatus) {
    const struct {
        const char* name;
        int page;
        quint8 status, data, img;
        bool start, send, log;
        const char* cancel;
        const char* info;
    } cases[] = {
        {"start page", 0, 0, 0, 0, true, false, false, "Abbrechen", ""},
        {"running", 1, 1, 1, 0, false, false, false, "Abbrechen", ""},
        {"finished", 2, 2, 2, 2, false, true, true, "S&chließen",
         "Die Migration der Orvanto Datenbanken wurde erfolgreich durchgeführt"},
        {"failed", 2, 3, 1, 3, false, true, true, "S&chließen",
         "Bei der Migration der Orvanto Bilderdatenbank ist ein Fehler aufgetreten"},
        {"cancelled", 2, 4, 1, 1, false, false, false, "S&chließen",
         "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen"},
        {"cancelled after both succeeded", 2, 4, 2, 2, false, false, false, "S&chließen",
         "Die Migration der Orvanto Datenbanken wurde vom Benutzer abgebrochen"},
        {"information page, unused status", 2, 7, 2, 2, false, true, true, "S&chließen", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageState s = PageFor(c.page, c.status, c.data, c.img);
        EXPECT_EQ(s.page, c.page);
        EXPECT_EQ(s.startVisible, c.start);
        EXPECT_EQ(s.sendVisible, c.send);
        EXPECT_EQ(s.logVisible, c.log);
        EXPECT_EQ(s.cancelCaption.toStdString(), c.cancel);
        EXPECT_EQ(s.info.toStdString(), c.info);
    }
}
