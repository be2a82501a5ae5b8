// The sample installation of demo/, built by the installation builder, with ovDataCopy run
// on it once; the conversion tests look at what the run left in the new database.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "Installation.h"
#include "TestDb.h"
#include "db/Query.h"

class SampleDataCopyRun : public ::testing::Test {
public:
    void SetUp() override {
        inst = Installation::demo();
        inst->installProgram("ovDataCopy");
        result = inst->run("ovDataCopy");
        fresh = testdb::connectNew(inst->newMain());
    }

    // The first column of every row, as text.
    QStringList column(const QString& sql) {
        db::Query q(*fresh);
        q.setSql(sql);
        QStringList out;
        for (q.open(); !q.eof(); q.next()) out << q.field(0).asString();
        q.close();
        return out;
    }

    std::unique_ptr<Installation> inst;
    Installation::Run result;
    std::unique_ptr<db::Connection> fresh;
};
