/*
 * Checks what LogViewText returns for the data log. A missing file gives a fixed message and an
 * empty file gives an empty string. Single-byte ANSI text and UTF-8 with a byte-order mark are
 * decoded, CR LF becomes LF, empty lines are kept and the final break is dropped. A path that is a
 * folder throws std::runtime_error.
 */
#include "LogView.h"

#include <gtest/gtest.h>

#include "LauncherTestSupport.h"

TEST(LogViewText, WhatTheViewShows) {
    const struct {
        const char* name;
        std::optional<QByteArray> content;  // none: no file
        QString want;
    } cases[] = {
        {"missing file", std::nullopt, "Logdatei konnte nicht erstellt werden"},
        {"zero length", QByteArray(), ""},
        {"ANSI code page with CR LF",
         QByteArray("T\xfcr \xd6l Stra\xdf"
                    "e\r\nzweite\r\n"),
         "Tür Öl Straße\nzweite"},
        {"UTF-8 with byte-order mark", QByteArray("\xef\xbb\xbf\xc3\xa4\r\n"), "ä"},
        {"last line without break", QByteArray("a\r\nb"), "a\nb"},
        {"empty lines kept", QByteArray("a\r\n\r\nb\r\n"), "a\n\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testdb::Folder dir;
        // Without content no file is written, which is the missing-file case. A fresh folder for
        // each case keeps one case's file out of the next.
        if (c.content) launchertest::writeFile(dir.path("ovData.log"), *c.content);
        EXPECT_EQ(LogViewText(dir.path("ovData.log")), c.want);
    }
}

TEST(LogViewText, AnUnreadableFileIsAnError) {
    testdb::Folder dir;
    QDir().mkpath(dir.path("ovData.log"));  // exists, but cannot be read as a file
    EXPECT_THROW(LogViewText(dir.path("ovData.log")), std::runtime_error);
}
